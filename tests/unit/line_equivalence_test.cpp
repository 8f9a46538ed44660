// Whole conversations of talk on its own file steps (one pass of each file per line)
// and on the record-by-record reference's (tests/support/reference_store): random
// conversations over random and damaged learning files, small ones, full ones and ones
// whose records straddle the edges of a read, must leave the same files, show the same
// screen (every reply row), make the same writes and end with the same exit status, with
// the clock read in the same order for the same draws. Writes that fall short are tried
// too: the two write the same records in the same order, so they fail at the same place.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "learning/record_formats.h"
#include "learning/record_scan.h"
#include "talk/conversation.h"
#include "tests/support/drawn_segmenter.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/record_bytes.h"
#include "tests/support/reference_store.h"
#include "tests/support/scripted_console.h"
#include "tests/support/ticking_clock.h"

namespace {

using Files = std::map<std::string, std::string>;

// Words of the lines and of the index; the index also holds damaged forms of them.
const char* const kWords[] = {"ねこ",   "いぬ",   "すき",       "とり",       "だいすき",
                              "天気",   "よい",   "こんにちは", "やまだくん", "山田君",
                              "たかい", "あいう", "が",         "は",         "だよ",
                              "わたし"};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

const char* const kShortWrites[] = {"eio", "part", "short"};

// Random words, lines and memories for the turns compared.
struct TurnMaker {
  std::mt19937 random;

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  std::string word() { return kWords[below(kWordCount)]; }

  // A record count: one that puts records at the edges of a read (`perRead` records fit
  // into one), or a small one.
  int countAtEdges(int perRead) {
    const int edges[] = {0,           1,           2,           perRead - 1,
                         perRead,     perRead + 1, 2 * perRead - 1, 2 * perRead + 1};
    return below(2) == 0 ? edges[below(8)] : below(41);
  }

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
  std::string index(int count, int sentences) {
    std::string bytes;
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

  // Sentences of three words; now and then a byte left behind the NUL, which no
  // comparison may read.
  std::string sentences(int count) {
    std::string bytes;
    for (int n = 0; n < count; ++n) {
      std::string record = sentenceRecordBytes(word() + " " + word() + " " + word());
      if (below(10) == 0) record[kSentenceRecordSize - 1] = 'q';
      bytes += record;
    }
    return bytes;
  }

  // A typed line: words of the vocabulary, a question now and then, a leading bracket
  // (normalized to a leading space), or a line that validation rejects; the words
  // separated by `space` (none: typed for segmentation).
  std::string line(const std::string& space) {
    switch (below(12)) {
      case 0: return "あ";
      case 1: return "（" + word() + "）" + space + word() + space + word();
      default: break;
    }
    std::string text;
    const int count = 1 + below(6);
    for (int i = 0; i < count; ++i) text += (i > 0 ? space : "") + word();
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

  Side(const Files& files, const std::string& keys, const char* faults) {
    fileSystem.files = files;
    console.addKeys(keys);
    fileSystem.planFaults(faults);
  }
  void run(const TurnFileSteps& steps, bool segmented = false) {
    const char* const arguments[] = {"talk", nullptr};
    status = startTalk(*state, services, fileSystem, readTalkOptions(1, arguments));
    DrawnSegmenter segmenter(state->files);
    if (segmented) services.typedLineFilter = &segmenter;
    if (status == 0) status = talkUntilEnd(*state, services, steps);
    services.typedLineFilter = nullptr;
  }
};

// The conversation on talk's steps and on the reference's, `faults` planned on both.
// With `segmented`, both segment the lines typed without spaces in the same way; talk's
// turn then looks up from the pass that segmentation made.
void expectSameConversation(const Files& files, const std::string& keys,
                            const char* faults = "", bool segmented = false) {
  Side fused(files, keys, faults);
  Side reference(files, keys, faults);
  fused.run(learningFileSteps, segmented);
  reference.run(referenceFileSteps, segmented);
  ASSERT_EQ(fused.status, reference.status);
  ASSERT_EQ(fused.console.stream, reference.console.stream);
  EXPECT_EQ(fused.clock.reads, reference.clock.reads);
  EXPECT_EQ(fused.state->newWordCount, reference.state->newWordCount);
  EXPECT_EQ(fused.fileSystem.files, reference.fileSystem.files);
  EXPECT_EQ(fused.fileSystem.writeCount, reference.fileSystem.writeCount); // whole records
}

// Each series of random conversations, from its own seed: small files, a full BUN.DAT
// and one a record short of full; and files whose records straddle the edges of a read,
// with longer conversations.
struct Series {
  const char* files;
  unsigned seed;
  int trials;
  int maxLines;
  bool atReadEdges;
  bool segmented; // lines typed without spaces, then segmented
};
void PrintTo(const Series& series, std::ostream* out) { *out << series.files; }

class LineEquivalence : public ::testing::TestWithParam<Series> {};

TEST_P(LineEquivalence, ConversationsOnDamagedFilesMatchTheReference) {
  const Series& series = GetParam();
  TurnMaker maker{std::mt19937(series.seed)};
  const std::string fullFile = maker.sentences(kMaxSentences);
  for (int trial = 0; trial < series.trials; ++trial) {
    SCOPED_TRACE(trial);
    int sentences = 0;
    int entries = 0;
    if (series.atReadEdges) {
      sentences = maker.countAtEdges(kScanBufferSize / kSentenceRecordSize);
      entries = maker.countAtEdges(kScanBufferSize / kWordEntrySize);
    } else {
      sentences = maker.below(40);
      if (trial % 10 == 3) sentences = kMaxSentences;     // nothing more can be stored
      if (trial % 10 == 7) sentences = kMaxSentences - 1; // one line more
      entries = maker.below(30);
    }
    Files files;
    files[kSentenceFileName] =
        sentences >= kMaxSentences - 1
            ? fullFile.substr(0, static_cast<std::size_t>(sentences) * kSentenceRecordSize)
            : maker.sentences(sentences);
    files[kIndexFileName] = maker.index(entries, sentences);
    files[kExclusionFileName] = maker.below(3) == 0 ? "だいすき" : "これ";
    std::string keys;
    const int lines = 1 + maker.below(series.maxLines);
    for (int i = 0; i < lines; ++i) {
      keys += maker.line(series.segmented && maker.below(5) != 0 ? "" : " ") + "\r";
    }
    if (maker.below(2) == 0) keys += "\r"; // an empty line ends it, else the end of input

    // A write that falls short now and then, at the same write on both sides.
    std::string faults;
    if (trial % 4 == 1) {
      faults = "pwrite:" + std::to_string(1 + maker.below(6)) + ":" + kShortWrites[maker.below(3)];
    }
    expectSameConversation(files, keys, faults.c_str(), series.segmented);
  }
}

INSTANTIATE_TEST_SUITE_P(
    RandomFiles, LineEquivalence,
    ::testing::Values(Series{"SmallAndFull", 21, 120, 14, false, false},
                      Series{"AtTheEdgesOfARead", 5, 12, 25, true, false},
                      Series{"SegmentedSmallAndFull", 33, 120, 14, false, true},
                      Series{"SegmentedAtTheEdgesOfARead", 8, 12, 25, true, true}),
    [](const ::testing::TestParamInfo<Series>& test) { return std::string(test.param.files); });

// Each write of a line that is stored and linked to words held twice falls short in turn,
// in each way; typed with its spaces and without them.
TEST(LineEquivalenceOnShortWrites, EveryWriteFallingShortLeavesWhatTheReferenceLeaves) {
  Files files;
  files[kSentenceFileName] = sentenceRecordBytes("いぬ");
  for (const char* word : {"ねこ", "が", "すき", "いぬ", "すき", "だよ"}) {
    files[kIndexFileName] += wordEntryBytes(word, {});
  }
  files[kExclusionFileName] = "これ";
  for (const bool segmented : {false, true}) {
    SCOPED_TRACE(segmented ? "segmented" : "spaced");
    const std::string keys = segmented ? "ねこがすきだよ\r" : "ねこ が すき だよ\r";
    Side clean(files, keys, "");
    clean.run(referenceFileSteps, segmented);
    ASSERT_GE(clean.fileSystem.writeCount, segmented ? 3 : 6); // the line and its words
    for (int failing = 1; failing <= clean.fileSystem.writeCount; ++failing) {
      for (const char* mode : kShortWrites) {
        SCOPED_TRACE(testing::Message() << "write " << failing << ", " << mode);
        const std::string plan = "pwrite:" + std::to_string(failing) + ":" + mode;
        expectSameConversation(files, keys, plan.c_str(), segmented);
      }
    }
  }
}

} // namespace
