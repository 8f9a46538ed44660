// Whole conversations of talk on its own file steps (one pass of each file per line)
// and on the record-by-record reference's: random conversations over random and damaged
// learning files must leave the same files, show the same screen (every reply row) and
// end with the same exit status, with the clock read in the same order for the same
// draws. Writes that fall short are tried too: the two write the same records in the
// same order, so they fail at the same place.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "learning/record_formats.h"
#include "talk/conversation.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/record_bytes.h"
#include "tests/support/reference_store.h"
#include "tests/support/scripted_console.h"
#include "tests/support/ticking_clock.h"

namespace {

// Words of the lines and of the index; the index also holds damaged forms of them.
const char* const kWords[] = {"ねこ",   "いぬ",   "すき",       "とり",       "だいすき",
                              "天気",   "よい",   "こんにちは", "やまだくん", "山田君",
                              "たかい", "あいう", "が",         "は",         "だよ"};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

struct Maker {
  std::mt19937 random;

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  std::string word() { return kWords[below(kWordCount)]; }

  // Slots that point into BUN.DAT (now and then past its end), sometimes all ten.
  std::vector<std::uint16_t> numbers(int sentences) {
    std::vector<std::uint16_t> list;
    const int count = below(4) == 0 ? kSentenceSlots : below(4);
    for (int slot = 0; slot < count; ++slot) {
      const int range = sentences > 0 ? sentences : 1;
      const int number = 1 + (below(12) == 0 ? range + below(5) : below(range));
      list.push_back(static_cast<std::uint16_t>(number));
    }
    return list;
  }

  // Entries as damaged or foreign files hold them: the same word twice, an empty word, a
  // word holding a space, bytes after the NUL, a field without one, full slot lists.
  std::string index(int sentences) {
    std::string bytes;
    const int count = below(30);
    for (int i = 0; i < count; ++i) {
      std::string field;
      switch (below(10)) {
        case 0: field = ""; break;
        case 1: field = word() + " " + word(); break;
        case 2: field = std::string(kWordFieldSize, 'x'); break;
        default: field = word(); break;
      }
      std::string entry = wordEntryBytes("", numbers(sentences));
      entry.replace(0, field.size(), field);
      const int after = static_cast<int>(field.size()) + 1;
      if (below(8) == 0 && after < kWordFieldSize) {
        entry[static_cast<std::size_t>(after + below(kWordFieldSize - after))] = 'z';
      }
      bytes += entry;
    }
    return bytes;
  }

  std::string sentences(int count) {
    std::string bytes;
    for (int n = 0; n < count; ++n) {
      bytes += sentenceRecordBytes(word() + " " + word() + " " + word());
    }
    return bytes;
  }

  // A typed line: words of the vocabulary, a question now and then, a leading bracket
  // (normalized to a leading space), or a line that validation rejects.
  std::string line() {
    switch (below(12)) {
      case 0: return "あ";
      case 1: return "（" + word() + "） " + word() + " " + word();
      default: break;
    }
    std::string text;
    const int count = 1 + below(6);
    for (int i = 0; i < count; ++i) text += (i > 0 ? " " : "") + word();
    if (below(3) == 0) text += "？";
    return text;
  }
};

// One side of the comparison: talk's start-up and whole conversation over its own
// copy of the files.
struct Side {
  MemoryFileSystem fileSystem;
  ScriptedConsole console;
  TickingClock clock;
  Services services{console, clock};
  std::unique_ptr<ConversationState> state = std::make_unique<ConversationState>();
  int status = -1;

  void run(const std::map<std::string, std::string>& files, const std::string& keys,
           const TurnFileSteps& steps) {
    fileSystem.files = files;
    console.addKeys(keys);
    const char* const arguments[] = {"talk", nullptr};
    status = startTalk(*state, services, fileSystem, 1, arguments);
    if (status == 0) status = talkUntilEnd(*state, services, steps);
  }
};

TEST(LineEquivalence, ConversationsOnDamagedFilesMatchTheReference) {
  Maker maker{std::mt19937(21)};
  const std::string fullFile = maker.sentences(kMaxSentences);
  for (int trial = 0; trial < 120; ++trial) {
    SCOPED_TRACE(trial);
    std::map<std::string, std::string> files;
    int sentences = maker.below(40);
    if (trial % 10 == 3) sentences = kMaxSentences;     // nothing more can be stored
    if (trial % 10 == 7) sentences = kMaxSentences - 1; // one line more
    files[kSentenceFileName] =
        sentences >= kMaxSentences - 1
            ? fullFile.substr(0, static_cast<std::size_t>(sentences) * kSentenceRecordSize)
            : maker.sentences(sentences);
    files[kIndexFileName] = maker.index(sentences);
    files[kExclusionFileName] = maker.below(3) == 0 ? "だいすき" : "これ";
    std::string keys;
    const int lines = 1 + maker.below(14);
    for (int i = 0; i < lines; ++i) keys += maker.line() + "\r";
    if (maker.below(2) == 0) keys += "\r"; // an empty line ends it, else the end of input

    Side fused;
    Side reference;
    // A write that falls short now and then, at the same write on both sides.
    if (trial % 4 == 1) {
      static const char* const kModes[] = {"eio", "part", "short"};
      const std::string plan =
          "pwrite:" + std::to_string(1 + maker.below(6)) + ":" + kModes[maker.below(3)];
      fused.fileSystem.planFaults(plan.c_str());
      reference.fileSystem.planFaults(plan.c_str());
    }
    fused.run(files, keys, learningFileSteps);
    reference.run(files, keys, referenceFileSteps);
    ASSERT_EQ(fused.status, reference.status);
    ASSERT_EQ(fused.console.stream, reference.console.stream);
    EXPECT_EQ(fused.clock.reads, reference.clock.reads);
    EXPECT_EQ(fused.state->newWordCount, reference.state->newWordCount);
    EXPECT_EQ(fused.fileSystem.files, reference.fileSystem.files);
  }
}

} // namespace
