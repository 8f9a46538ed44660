// kotoba-memory import while its text is rewritten in place: the import reads the text
// once, so the pair it makes is wholly that of the text it read, or the import is
// refused and the memory stays as it was; never sentences of one text and entries of
// another.
//
// The order is made by the fault shim, not by time: its log is a FIFO, whose first line
// (the import opening the memory folder to lock it) tells that the import has begun, and
// the first write of BUN.TMP waits (a delay plan) while the test rewrites the text.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <thread>

#include "harness.h"
#include "tests/support/pair_bytes.h"
#include "tests/support/record_bytes.h"

namespace robustness {
namespace {

const std::string kOldText =
    "kotoba-memory export 1\n"
    "s 1 old one\ns 2 old two\ns 3 old three\n"
    "w 1 old 1 2 3\nw 2 one 1\nw 3 two 2\nw 4 three 3\n";

std::string textOf(int sentences, int entries) {
  std::string text = "kotoba-memory export 1\n";
  for (int n = 1; n <= sentences; ++n) text += "s " + std::to_string(n) + " new " + std::to_string(n) + "\n";
  for (int n = 1; n <= entries; ++n) text += "w " + std::to_string(n) + " word" + std::to_string(n) + " 1\n";
  return text;
}

using testkit::PairBytes;

PairBytes pairIn(const ScratchFolder& folder) { return testkit::pairIn(folder.path()); }

RunResult importInto(const ScratchFolder& memory, const std::string& text,
                     std::vector<std::string> environment = {}) {
  ShimRunOptions options;
  options.directory = memory.path();
  options.environment = std::move(environment);
  return runProgram(KOTOBA_MEMORY_TOOL_PATH, {"--memory", memory.path(), "import", text}, options);
}

// Reads the FIFO until a whole line has come, or it ends; false when nothing came in a
// long while (the import never started: the test then fails rather than hangs).
bool awaitLine(int fifo) {
  char byte = 0;
  for (;;) {
    pollfd ready{fifo, POLLIN, 0};
    if (::poll(&ready, 1, 60000) != 1) return false;
    if (::read(fifo, &byte, 1) != 1) return false;
    if (byte == '\n') return true;
  }
}

void drain(int fifo) {
  char buffer[4096];
  while (::read(fifo, buffer, sizeof buffer) > 0) {
  }
}

TEST(ImportFault, ATextRewrittenDuringTheImportIsNeverMixed) {
  const struct {
    const char* what;
    std::string newText;
  } cases[] = {
      {"rewritten shorter", textOf(2, 2)},
      {"rewritten longer", textOf(6, 9)},
  };
  ScratchFolder reference;
  ScratchFolder work;
  writeFile(work / "old.txt", kOldText);
  ASSERT_EQ(importInto(reference, work / "old.txt").exitStatus, 0);
  const PairBytes oldTextPair = pairIn(reference);
  for (const auto& c : cases) {
    ASSERT_GT(c.newText.size(), 0u);
    ScratchFolder memory;
    writeFile(memory / "BUN.DAT", sentenceRecordBytes("before"));
    writeFile(memory / "MATRIX.DAT", wordEntryBytes("before", {1}));
    const PairBytes before = pairIn(memory);
    const std::string text = work / "memory.txt";
    writeFile(text, kOldText);

    const std::string log = work / "log";
    ::unlink(log.c_str());
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    const int fifo = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    // A writer of our own until the import's has come: no end of file before it.
    const int holder = ::open(log.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::fcntl(fifo, F_SETFL, 0), 0);

    RunResult imported;
    std::thread importer([&] {
      imported = importInto(memory, text,
                            {"KOTOBA_FAULT=pwrite:1:delay", "KOTOBA_FAULT_DELAY_MS=300",
                             "KOTOBA_FAULT_LOG=" + log});
    });
    const bool begun = awaitLine(fifo);
    writeFile(text, c.newText); // in place, as an editor saving over it
    ::close(holder);
    drain(fifo);
    importer.join();
    ::close(fifo);
    ASSERT_TRUE(begun) << c.what;

    const PairBytes after = pairIn(memory);
    if (imported.exitStatus == 0) {
      EXPECT_EQ(after, oldTextPair) << c.what;
      EXPECT_TRUE(imported.output.starts_with("imported 3 sentences and 4 word entries\nkept the memory it replaced in backups/")) << c.what;
    } else {
      EXPECT_EQ(imported.exitStatus, 2) << c.what << ": " << imported.console;
      EXPECT_EQ(after, before) << c.what;
      EXPECT_NE(imported.console.find("; nothing changed"), std::string::npos) << imported.console;
    }
    // What the import read first is a whole text: cut shorter under it, it stays whole.
    if (c.newText.size() < kOldText.size()) {
      EXPECT_EQ(imported.exitStatus, 0) << imported.console;
    }
    for (const char* leftover : {"BUN.TMP", "MATRIX.TMP", "PAIR.NEW"}) {
      EXPECT_FALSE(fileExists(memory / leftover)) << c.what << ": " << leftover;
    }
  }
}

} // namespace
} // namespace robustness
