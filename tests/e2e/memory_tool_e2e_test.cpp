// kotoba-memory, the real binary, on the memory of a real conversation with talk: what a
// user sees on a UTF-8 terminal, and what a script gets through pipes.

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>

#include <string>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/record_bytes.h"

namespace e2e {
namespace {

double secondsNow() {
  timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void sleepSeconds(double seconds) {
  timespec pause {};
  pause.tv_sec = static_cast<time_t>(seconds);
  pause.tv_nsec = static_cast<long>((seconds - static_cast<double>(pause.tv_sec)) * 1e9);
  ::nanosleep(&pause, nullptr);
}

using ToolRun = CommandResult;

ToolRun runTool(const ScratchFolder& work, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), KOTOBA_MEMORY_TOOL_PATH);
  return runCommand(arguments, work.path());
}

class MemoryToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(memory_.path().empty());
    ASSERT_FALSE(work_.path().empty());
    ASSERT_EQ(seedDictionary(memory_.path()), "");
    installExclusionFile(memory_.path());
  }

  // A conversation with the real talk, its lines from a pipe.
  void converse(const std::vector<std::u8string_view>& lines) {
    Launch launch = talkLaunch(memory_.path());
    std::string input;
    for (const auto line : lines) input += utf8(line) + "\n";
    launch.standardInput = input;
    TerminalSession talk(launch);
    ASSERT_EQ(talk.startError(), "");
    ASSERT_EQ(talk.waitExit(), Ending::exited(0)) << talk.screen();
  }

  // The tool in the terminal, to its end.
  std::string onScreen(const std::vector<std::string>& arguments, int expectedStatus = 0) {
    Launch launch;
    launch.arguments = {KOTOBA_MEMORY_TOOL_PATH, "--memory", memory_.path()};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    launch.workDirectory = work_.path();
    TerminalSession tool(launch);
    EXPECT_EQ(tool.startError(), "");
    EXPECT_EQ(tool.waitExit(), Ending::exited(expectedStatus)) << tool.screen();
    return tool.screen();
  }

  ToolRun run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--memory", memory_.path()});
    return runTool(work_, arguments);
  }

  ScratchFolder memory_;
  ScratchFolder work_;
};

TEST_F(MemoryToolTest, ShowsWhatSheLearnedInJapanese) {
  converse({u8"ねこ が すき", u8"ねこ です", u8""});
  const std::string sentences = onScreen({"sentences", "--from", "8"});
  EXPECT_NE(sentences.find(utf8(u8"    8  一号艇の船長さん")), std::string::npos) << sentences;
  EXPECT_NE(sentences.find(utf8(u8"    9  ねこ が すき")), std::string::npos) << sentences;
  EXPECT_NE(sentences.find(utf8(u8"   10  ねこ です")), std::string::npos) << sentences;
  EXPECT_EQ(sentences.find(utf8(u8"こんにちは")), std::string::npos) << sentences;

  const std::string words = onScreen({"words", "--sentences", utf8(u8"ねこ")});
  EXPECT_NE(words.find(utf8(u8"     10  ねこ です")), std::string::npos) << words;
  const std::string found = onScreen({"find", utf8(u8"すき")});
  EXPECT_NE(found.find(utf8(u8"    9  ねこ が すき")), std::string::npos) << found;
  const std::string stats = onScreen({"stats"});
  EXPECT_NE(stats.find("sentences: 10 of 40000"), std::string::npos) << stats;
  EXPECT_NE(stats.find("word entries: 62"), std::string::npos) << stats;
  EXPECT_NE(stats.find("torn tail: none"), std::string::npos) << stats;
}

TEST_F(MemoryToolTest, ChecksAndExportsThroughPipes) {
  EXPECT_EQ(run({"check"}).status, 0);
  std::string sentences = readFile(memory_ / "BUN.DAT");
  writeFile(memory_ / "BUN.DAT", sentences + "torn");
  const ToolRun check = run({"check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.output, "BUN.DAT record 9: incomplete, 4 of 68 bytes (cut at the next start of talk)\n");

  const ToolRun exported = run({"export"});
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.output.rfind("kotoba-memory export 2\ns 1 " + utf8(u8"こんにちは") + "\n", 0), 0u);
  EXPECT_NE(exported.output.find("\ntail BUN.DAT torn\n"), std::string::npos);
  EXPECT_TRUE(exported.output.ends_with("\nend 8 sentences 61 entries\n")) << exported.output;
  EXPECT_EQ(run({"export", work_ / "memory.txt"}).status, 0);
  EXPECT_EQ(readFile(work_ / "memory.txt"), exported.output);
}

TEST_F(MemoryToolTest, WaitsWhileAReplacementIsPendingAndExplainsItsErrors) {
  writeFile(memory_ / "PAIR.NEW", "");
  const ToolRun pending = run({"stats"});
  EXPECT_EQ(pending.status, 2);
  EXPECT_EQ(pending.output, "");
  EXPECT_NE(pending.errors.find("pending"), std::string::npos) << pending.errors;
  removeFile(memory_ / "PAIR.NEW");

  EXPECT_EQ(runTool(work_, {"--memory", work_ / "nowhere", "stats"}).status, 2);
  const ToolRun unknown = run({"remember"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.errors,
            "kotoba-memory: unknown command 'remember'\nTry 'kotoba-memory --help'.\n");
  const ToolRun help = runTool(work_, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: kotoba-memory", 0), 0u);
}


// An export edited as a person would, imported, and recalled in a conversation.
TEST_F(MemoryToolTest, AnEditedExportIsImportedAndRecalled) {
  const std::string file = work_ / "memory.txt";
  ASSERT_EQ(run({"export", file}).status, 0);
  std::string text = readFile(file);
  const std::string old = "s 8 " + utf8(u8"一号艇の船長さん") + "\n";
  const std::size_t at = text.find(old);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, old.size(), "s 8 " + utf8(u8"船長さん は うみ が すき") + "\r\n");
  writeFile(file, text);
  const ToolRun imported = run({"import", file});
  EXPECT_EQ(imported.status, 0) << imported.errors;
  EXPECT_EQ(imported.output.rfind("imported 8 sentences and 61 word entries\n"
                                  "kept the memory it replaced in backups/", 0),
            0u)
      << imported.output;
  EXPECT_NE(onScreen({"sentences", "--from", "8"}).find(utf8(u8"    8  船長さん は うみ が すき")),
            std::string::npos);

  // こうた is known and links sentence 8; the question itself becomes the second of its
  // sentences, and a clock at an even second picks the first.
  Launch launch = talkLaunch(memory_.path(), "2026-12-20 15:20:00");
  launch.standardInput = utf8(u8"こうた は だれ？") + "\n\n";
  TerminalSession talk(launch);
  ASSERT_EQ(talk.waitExit(), Ending::exited(0)) << talk.screen();
  EXPECT_NE(talk.transcript().find(utf8(u8"うみ が すき")), std::string::npos) << talk.transcript();
}

TEST_F(MemoryToolTest, AMalformedLineIsReportedWithItsNumberAndChangesNothing) {
  const std::string file = work_ / "memory.txt";
  ASSERT_EQ(run({"export", file}).status, 0);
  std::string text = readFile(file);
  text.insert(text.find("w 1 "), "s 9 \\q\n"); // line 10
  writeFile(file, text);
  const std::string sentences = readFile(memory_ / "BUN.DAT");
  const std::string entries = readFile(memory_ / "MATRIX.DAT");
  const ToolRun imported = run({"import", file});
  EXPECT_EQ(imported.status, 2);
  EXPECT_EQ(imported.errors, "kotoba-memory: " + file +
                                 " line 10: the sentence: a backslash that begins no escape "
                                 "(\\\\, \\0 or \\xHH); nothing changed\n");
  EXPECT_EQ(readFile(memory_ / "BUN.DAT"), sentences);
  EXPECT_EQ(readFile(memory_ / "MATRIX.DAT"), entries);
}

// A file name that would colour the terminal red reaches it as text.
TEST_F(MemoryToolTest, AControlByteInTheImportFileNameIsEscaped) {
  const std::string file = work_ / "bad\x1B[31mRED.txt";
  writeFile(file, "kotoba-memory export 1\ns 2 a\n");
  const ToolRun imported = run({"import", file});
  EXPECT_EQ(imported.status, 2);
  EXPECT_EQ(imported.errors, "kotoba-memory: " + work_.path() +
                                 "/bad\\x1B[31mRED.txt line 2: sentence 1 expected here, not 2 "
                                 "(kotoba-memory forget N takes a sentence out and renumbers "
                                 "the rest); nothing changed\n");
}

// forget waits for her as import does (status 3, nothing written); its --dry-run only
// reads, as the listings do, and says meanwhile what would go.
TEST_F(MemoryToolTest, ForgetIsRefusedWhileATalkRunsAndItsDryRunIsNot) {
  TerminalSession talk(talkLaunch(memory_.path()));
  ASSERT_TRUE(talk.waitForRow(21, "")) << talk.screen();
  ASSERT_TRUE(talk.waitFor([&] { return talk.screen().find(utf8(u8"汐凪ミオ")) != std::string::npos; }));
  const auto before = folderTree(memory_.path());
  const ToolRun refused = run({"forget", "8"});
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.errors.find("is in use (a talk or seeddict runs on it); nothing changed"),
            std::string::npos) << refused.errors;
  EXPECT_EQ(refused.output, "");
  const ToolRun shown = run({"forget", "--dry-run", "8"});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  EXPECT_EQ(shown.output.rfind("would forget these sentences:\n" + utf8(u8"      8  一号艇の船長さん\n"), 0), 0u)
      << shown.output;
  EXPECT_EQ(folderTree(memory_.path()), before);
  talk.type("\r");
  EXPECT_EQ(talk.waitExit(), Ending::exited(0));
  const ToolRun forgot = run({"forget", "8"});
  EXPECT_EQ(forgot.status, 0) << forgot.errors;
  EXPECT_EQ(readFile(memory_ / "BUN.DAT").size(), 7u * 68);
  EXPECT_EQ(run({"check"}).status, 0);
  EXPECT_EQ(run({"words", "--sentences", utf8(u8"こうた")}).status, 1) << "learned from it alone";
}

// Killed at any moment, an import leaves the old pair or the new one, never a mixture:
// a pending replacement is completed by the next start of talk.
TEST_F(MemoryToolTest, AnImportKilledAnywhereLeavesTheOldPairOrTheNew) {
  // A large text, so that the kills fall inside its passes and its renames.
  std::string text = "kotoba-memory export 1\n";
  for (int n = 1; n <= 20000; ++n) text += "s " + std::to_string(n) + " a" + std::to_string(n) + "\n";
  for (int n = 1; n <= 20000; ++n) text += "w " + std::to_string(n) + " w" + std::to_string(n) + " 1 2\n";
  const std::string file = work_ / "memory.txt";
  writeFile(file, text);
  const std::string oldSentences = readFile(memory_ / "BUN.DAT");
  const std::string oldEntries = readFile(memory_ / "MATRIX.DAT");
  const double started = secondsNow();
  ASSERT_EQ(run({"import", file}).status, 0);
  const double duration = secondsNow() - started;
  const std::string newSentences = readFile(memory_ / "BUN.DAT");
  const std::string newEntries = readFile(memory_ / "MATRIX.DAT");
  ASSERT_EQ(newSentences.size(), 20000u * 68);

  int oldSeen = 0;
  int newSeen = 0;
  for (int attempt = 0; attempt <= 9; ++attempt) {
    writeFile(memory_ / "BUN.DAT", oldSentences);
    writeFile(memory_ / "MATRIX.DAT", oldEntries);
    Launch launch;
    launch.arguments = {KOTOBA_MEMORY_TOOL_PATH, "--memory", memory_.path(), "import", file};
    launch.workDirectory = work_.path();
    TerminalSession import(launch);
    ASSERT_EQ(import.startError(), "");
    sleepSeconds(duration * attempt / 5); // from at once to well after its end

    import.sendSignal(SIGKILL);
    import.waitExit();
    // The next start of talk completes what the marker decided, or discards the rest.
    Launch talk = talkLaunch(memory_.path());
    talk.standardInput = "";
    TerminalSession next(talk);
    ASSERT_EQ(next.waitExit(10000), Ending::exited(0)) << next.screen();
    const std::string sentences = readFile(memory_ / "BUN.DAT");
    const std::string entries = readFile(memory_ / "MATRIX.DAT");
    const bool isOld = sentences == oldSentences && entries == oldEntries;
    const bool isNew = sentences == newSentences && entries == newEntries;
    EXPECT_TRUE(isOld || isNew) << "attempt " << attempt << ": " << sentences.size() << " and "
                                << entries.size() << " bytes";
    oldSeen += isOld;
    newSeen += isNew;
    for (const char* leftover : {"BUN.TMP", "MATRIX.TMP", "PAIR.NEW"}) {
      EXPECT_FALSE(fileExists(memory_ / leftover)) << leftover;
    }
  }
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
}


// Under a Shift-JIS locale the listing is Shift-JIS, as talk's screen would be, and the
// arguments are taken as Shift-JIS; what is no character is still escaped.
TEST_F(MemoryToolTest, AShiftJisTerminalGetsShiftJis) {
  std::vector<std::string> shiftJis = shiftJisLocale(work_ / "locales");
  if (shiftJis.empty()) GTEST_SKIP() << "no Shift-JIS locale can be made here";
  // With LOCPATH set, glibc's newlocale loses a path buffer when it finds no UTF-8 locale
  // there (the width table asks for one); that is no leak of ours.
  shiftJis.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
  writeFile(memory_ / "BUN.DAT", readFile(memory_ / "BUN.DAT") + sentenceRecordBytes("ねこ\x9B\x1B"));
  const CommandResult found = runCommand(
      {KOTOBA_MEMORY_TOOL_PATH, "--memory", memory_.path(), "find", "ねこ"}, work_.path(), shiftJis);
  EXPECT_EQ(found.status, 0) << found.errors;
  EXPECT_EQ(found.output, "    9  ねこ\\x9B\\x1B\n"); // Shift-JIS literals, as the program's
}

} // namespace
} // namespace e2e
