#include "talk/recall_or_ask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "learning/record_formats.h"
#include "learning/word_index.h"
#include "talk/reply_tables.h"
#include "talk/speech_conversion.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/learning_files_fixture.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_console.h"
#include "tests/support/record_bytes.h"

namespace {

using Numbers = std::vector<std::uint16_t>;

// `count` filler records, with the given texts at the given numbers.
std::string sentenceFile(int count, const std::vector<std::pair<int, std::string>>& texts = {}) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(count) * kSentenceRecordSize);
  // Sentence numbers start at 1, so record n begins at byte (n - 1) * kSentenceRecordSize. A given
  // number outside 1..count is dropped silently.
  for (int n = 1; n <= count; ++n) {
    std::string text = "き ろく " + std::to_string(n);
    for (const auto& [number, given] : texts) {
      if (number == n) text = given;
    }
    bytes += sentenceRecordBytes(text);
  }
  return bytes;
}

class RecallOrAskTest : public ::testing::Test {
protected:
  // The order of these members matters: fileSystem refers into memory, and services is built from
  // console and clock, so each must come after what it uses.
  MemoryLearningFiles memory;
  MemoryFileSystem& fileSystem = memory.fileSystem;
  ScriptedConsole console;
  FixedClock clock;
  Services services{console, clock};
  ConversationState state{};

  // Recalled sentences are shown converted, so the speech tables have to be ready before the first
  // test; one preparation serves the whole suite.
  static void SetUpTestSuite() { prepareSpeechTables(); }

  void SetUp() override {
    state.swapPronouns = true;
    // Counted from the table itself, so a new row shifts which reply a given time picks: 1007
    // seconds picks row 2 of five, but would pick row 5 of six.
    state.fallbackCount = static_cast<std::int16_t>(countRows(fallbackReplies));
    std::strcpy(state.lineBuffer, "ねこ が すき です");
  }

  void openFiles(const std::string& sentences, const std::string& index) {
    state.files = memory.open(sentences, index);
  }
  void setKeyword(const std::string& keyword) {
    // The filling has to come before the copy. If bytes behind the NUL were stored with the
    // keyword, the comparisons of whole index entries would show it.
    std::memset(state.keyword, 'x', sizeof state.keyword); // garbage after the NUL
    std::strcpy(state.keyword, keyword.c_str());
  }
  // Needs openFiles() and setKeyword() first. The lookup chooses the branch: with any result but 1
  // no entry is passed on, and the keyword is asked about.
  int run(const std::string& keys) {
    console.addKeys(keys);
    WordEntry entry;
    const bool known = findWordEntry(state.files, state.keyword, entry) == 1;
    return recallOrAsk(state, services, learningFileSteps, known ? &entry : nullptr);
  }
  // The text shown last on the reply row (row 16), as it was written there.
  std::string lastReply() const {
    const std::string move = "\x1b[16;1H";
    // The last move to the row counts, so a test may call run() several times. The text ends at
    // the next escape sequence, or at the end of the stream if none follows. A reply must have
    // been shown, or there is no move to find.
    const std::size_t start = console.stream.rfind(move) + move.size();
    return console.stream.substr(start, console.stream.find('\x1b', start) - start);
  }
  std::string& sentences() { return memory.sentences(); }
  std::string& index() { return memory.index(); }
};

// Ask: the question follows the keyword's ending; the first row of the table that
// holds decides, and the honorifics are tested only from six bytes on.
TEST_F(RecallOrAskTest, QuestionFollowsTheKeywordsEnding) {
  const std::string meaning = "」 って どういうこと ？";
  const std::string who = "」 って だれ ？";
  const std::string what = "」 って なに ？";
  struct Case {
    std::string keyword;
    std::string question;
  };
  // Lengths are in bytes, two for each Japanese character. 山田君 has six and is taken for a person;
  // 山君 and さん have four and are not. The endings い and る have no such limit, as あい shows.
  const Case cases[] = {
      {"たかい", meaning},     {"はしる", meaning},     {"あい", meaning},
      {"たなかさん", who},     {"やまだくん", who},     {"山田君", who},
      {"ゆみちゃん", who},     {"山君", what},          {"ねこ", what},
      {"みかん", what},        {"abc", what},           {"さん", what},
      {"あいうえおかきくけa", what}, {"aあいうえおかきくい", meaning},
  };
  openFiles("", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    setKeyword(c.keyword);
    EXPECT_EQ(run("\r"), 0);
    EXPECT_EQ(lastReply(), "「" + c.keyword + c.question);
  }
  // An empty answer learns nothing.
  EXPECT_EQ(sentences(), "");
  EXPECT_EQ(index(), "");
  EXPECT_EQ(state.newWordCount, 0);
}

TEST_F(RecallOrAskTest, LongestQuestionIsShownWhole) {
  openFiles("", "");
  setKeyword("aあいうえおかきくい"); // 19 bytes, the longest keyword
  EXPECT_EQ(run("\r"), 0);
  // 2 bytes for the opening bracket, 19 for the keyword and 23 for the longest ending: 44.
  EXPECT_EQ(lastReply().size(), 44u);
}

TEST_F(RecallOrAskTest, AnswerBecomesASentenceAndTheKeywordAnEntry) {
  openFiles(sentenceFile(120), wordEntryBytes("ねこ", {3}));
  const std::string before = sentences();
  setKeyword("たかい");
  EXPECT_EQ(run("ねだん が おおきい こと\r"), 1);
  EXPECT_EQ(sentences(), before + sentenceRecordBytes("ねだん が おおきい こと"));
  // The answer follows 120 records, so it is sentence 121, and the new entry links that number.
  EXPECT_EQ(index(), wordEntryBytes("ねこ", {3}) + wordEntryBytes("たかい", {121}));
  EXPECT_EQ(state.newWordCount, 1);
  EXPECT_STREQ(state.lineBuffer, "ねだん が おおきい こと");
}

TEST_F(RecallOrAskTest, AnswerIsStoredNormalizedWithoutAnythingBehindItsNul) {
  openFiles(sentenceFile(2), "");
  setKeyword("たかい");
  // The opening bracket is stored as a blank and the closing one leaves nothing at the end.
  EXPECT_EQ(run("（ねだん が おおきい）\r"), 1);
  EXPECT_EQ(sentences().substr(2 * kSentenceRecordSize), sentenceRecordBytes(" ねだん が おおきい"));

  // Backspace over い leaves its second byte behind the terminator.
  setKeyword("すき");
  EXPECT_EQ(run("ねこ が すきい\b\r"), 1);
  EXPECT_EQ(sentences().substr(3 * kSentenceRecordSize), sentenceRecordBytes("ねこ が すき"));
  EXPECT_EQ(index(), wordEntryBytes("たかい", {3}) + wordEntryBytes("すき", {4}));
}

// The new entry links the appended copy, number 4, and not the equal sentence 2: the answer is not
// looked up among the stored ones.
TEST_F(RecallOrAskTest, AnswerAlreadyStoredIsAppendedOnceMore) {
  openFiles(sentenceFile(3, {{2, "ねこ が すき"}}), "");
  setKeyword("ねこ");
  EXPECT_EQ(run("ねこ が すき\r"), 1);
  EXPECT_EQ(sentences().size(), 4u * kSentenceRecordSize);
  EXPECT_EQ(sentences().substr(3 * kSentenceRecordSize), sentenceRecordBytes("ねこ が すき"));
  EXPECT_EQ(index(), wordEntryBytes("ねこ", {4}));
}

TEST_F(RecallOrAskTest, RejectedAnswerIsHandedBackUnlearned) {
  openFiles(sentenceFile(2), "");
  setKeyword("たかい");
  // The result is still 1 although the line is left empty, which tells a rejected answer from a
  // bare Enter with its 0.
  EXPECT_EQ(run("あ\r"), 1);
  EXPECT_EQ(sentences(), sentenceFile(2));
  EXPECT_EQ(index(), "");
  EXPECT_EQ(state.newWordCount, 0);
  EXPECT_EQ(state.lineBuffer[0], '\0'); // what validation left of it
}

TEST_F(RecallOrAskTest, FullSentenceFileStillLearnsTheWord) {
  openFiles(sentenceFile(kMaxSentences), "");
  const std::size_t size = sentences().size();
  setKeyword("たかい");
  EXPECT_EQ(run("ねだん が おおきい こと\r"), 1);
  EXPECT_EQ(sentences().size(), size);
  // The answer finds no room, so the entry is made without a number. The last test starts from
  // such an entry.
  EXPECT_EQ(index(), wordEntryBytes("たかい", {}));
  EXPECT_EQ(state.newWordCount, 1);
}

TEST_F(RecallOrAskTest, ShortWriteOfTheSentenceCreatesNoEntry) {
  openFiles(sentenceFile(2), "");
  // The sentence is written before the entry, so the first write is the sentence's. When it fails
  // no entry may follow, or it would link a sentence that was not stored whole.
  fileSystem.planFaults("pwrite:1:part");
  setKeyword("たかい");
  EXPECT_EQ(run("ねだん が おおきい こと\r"), -1);
  EXPECT_EQ(index(), "");
  EXPECT_EQ(state.newWordCount, 0);
}

TEST_F(RecallOrAskTest, ShortWriteOfTheEntryKeepsTheSentenceAndCountsTheWord) {
  openFiles(sentenceFile(2), "");
  fileSystem.planFaults("pwrite:2:part");
  setKeyword("たかい");
  EXPECT_EQ(run("ねだん が おおきい こと\r"), -1);
  EXPECT_EQ(sentences(), sentenceFile(3, {{3, "ねだん が おおきい こと"}}));
  // The word is counted even though its entry was not written whole, and the sentence appended
  // before it is not taken back.
  EXPECT_EQ(state.newWordCount, 1);
}

// Recall: one of the entry's sentences, by the clock, in the persona's speech.
TEST_F(RecallOrAskTest, RecallsTheSentenceInTheSlotTheClockPicks) {
  openFiles(sentenceFile(12, {{8, "わたし は ねこ が すき です"}}), wordEntryBytes("ねこ", {3, 8, 12}));
  const std::string before = sentences();
  setKeyword("ねこ");
  // Slots count from 0, so slot 1 of {3, 8, 12} gives sentence 8.
  clock.seconds = 1000; // 1000 % 3 = 1
  EXPECT_EQ(run("いぬ も すき\r"), 1);
  EXPECT_EQ(lastReply(), "あなた は ねこ が すき よ");
  EXPECT_STREQ(state.lineBuffer, "いぬ も すき");
  EXPECT_EQ(sentences(), before); // shown only, never written back

  // Only the pronouns depend on this flag: わたし now stays, while です still becomes よ.
  state.swapPronouns = false;
  EXPECT_EQ(run("\r"), 0);
  EXPECT_EQ(lastReply(), "わたし は ねこ が すき よ");
  EXPECT_EQ(state.newWordCount, 0);
}

TEST_F(RecallOrAskTest, FullLengthRecordIsTerminatedAtItsEnd) {
  const std::string full(kSentenceRecordSize, 'a');
  openFiles(full + sentenceRecordBytes("ねこ"), wordEntryBytes("ねこ", {1}));
  // Neither the record nor this buffer holds a NUL, so a reply not ended right after the record's
  // last byte would run on past it.
  std::memset(state.lineBuffer, 'x', sizeof state.lineBuffer);
  setKeyword("ねこ");
  EXPECT_EQ(run("\r"), 0);
  EXPECT_EQ(lastReply(), full);
}

TEST_F(RecallOrAskTest, NumberPastTheEndShowsTheUsersOwnLine) {
  // The only number is 50 in a file of two sentences, so no record can be read. The user's line
  // stands in and is converted like a recalled sentence.
  openFiles(sentenceFile(2), wordEntryBytes("ねこ", {50}));
  std::strcpy(state.lineBuffer, "わたし は ねこ です");
  setKeyword("ねこ");
  EXPECT_EQ(run("\r"), 0);
  EXPECT_EQ(lastReply(), "あなた は ねこ よ");
}

// An entry made while the sentence file was full holds no number: no record is read
// and a fallback reply stands in.
TEST_F(RecallOrAskTest, EntryWithoutSentencesGetsAFallbackReply) {
  openFiles(sentenceFile(2), wordEntryBytes("ねこ", {}));
  setKeyword("ねこ");
  clock.seconds = 1007; // 1007 % 5 = 2
  EXPECT_EQ(run("いぬ も すき\r"), 1);
  EXPECT_EQ(lastReply(), fallbackReplies[2]);
  EXPECT_EQ(fileSystem.readCount, 1); // the index entry only
  EXPECT_STREQ(state.lineBuffer, "いぬ も すき");
}

} // namespace
