#include "learning/sentence_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "tests/support/learning_files_fixture.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/record_bytes.h"

namespace {

std::string records(const std::vector<std::string>& texts) {
  std::string bytes;
  for (const std::string& text : texts) bytes += sentenceRecordBytes(text);
  return bytes;
}

class SentenceStoreTest : public ::testing::Test {
protected:
  MemoryFileSystem fileSystem;
  LearningFiles files;

  void openWith(const std::string& contents) {
    fileSystem.files[kSentenceFileName] = contents;
    fileSystem.files[kIndexFileName] = "";
    MemoryLearningFiles::openIn(fileSystem, files);
    ASSERT_GE(files.sentenceFile, 0);
  }
  std::string& sentenceFile() { return fileSystem.files[kSentenceFileName]; }
  int store(const std::string& text) { return storeSentence(files, lineBuffer(text).c_str()); }
};

TEST_F(SentenceStoreTest, EmptyFileGetsRecordOne) {
  openWith("");
  EXPECT_EQ(store("ねこ が すき"), 1);
  EXPECT_EQ(sentenceFile(), sentenceRecordBytes("ねこ が すき"));
}

// The duplicate rule: one text a prefix of the other, equality included; the first
// record in file order that matches wins; a record with an empty text matches anything.
TEST_F(SentenceStoreTest, PrefixInEitherDirectionCountsAsStored) {
  struct Case {
    std::vector<std::string> stored;
    std::string sentence;
    int expected;
  };
  const Case cases[] = {
      {{"こんにちは"}, "こんにちは", 1},
      {{"こんにちは"}, "こんにちは 元気", 1},
      {{"こんにちは 元気"}, "こんにちは", 1},
      {{"いぬ", "こんにちは"}, "こんにちは 元気", 2},
      {{"いぬ", "ねこ が すき", "ねこ"}, "ねこ", 2},
      {{"いぬ", "", "ねこ"}, "ねこ", 2},
      {{"こんにちわ"}, "こんにちは", 2},
      {{"ねこ が すき"}, "ねこ が すく", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    openWith(records(c.stored));
    const std::string before = sentenceFile();
    EXPECT_EQ(store(c.sentence), c.expected);
    if (c.expected <= static_cast<int>(c.stored.size())) {
      EXPECT_EQ(sentenceFile(), before);
    } else {
      EXPECT_EQ(sentenceFile(), before + sentenceRecordBytes(c.sentence));
    }
  }
}

TEST_F(SentenceStoreTest, NewRecordIsZeroPaddedWhateverFollowsTheTerminator) {
  openWith(records({"いぬ"}));
  // What a double-byte erase leaves: the trail byte of い behind the NUL.
  std::string buffer = lineBuffer("ねこ が すき");
  buffer[std::string("ねこ が すき").size() + 1] = '\xA2';
  for (std::size_t i = 40; i < buffer.size(); ++i) buffer[i] = 'x';
  EXPECT_EQ(storeSentence(files, buffer.c_str()), 2);
  EXPECT_EQ(sentenceFile(), records({"いぬ", "ねこ が すき"}));
}

TEST_F(SentenceStoreTest, SixtyEightByteSentenceFillsItsRecordAndMatchesInFull) {
  const std::string full(kSentenceRecordSize, 'a');
  openWith("");
  EXPECT_EQ(store(full), 1);
  EXPECT_EQ(sentenceFile(), full);
  EXPECT_EQ(store(full), 1);
  EXPECT_EQ(store("aaaa"), 1);
  // A difference in the very last byte is a different sentence.
  EXPECT_EQ(store(std::string(kSentenceRecordSize - 1, 'a') + "b"), 2);
  EXPECT_EQ(sentenceFile().size(), 2u * kSentenceRecordSize);
}

// Every store compares from the first record and appends after the last.
TEST_F(SentenceStoreTest, ScanStartsAtTheFirstRecordAndAppendsAfterTheLast) {
  openWith(records({"ねこ", "いぬ", "とり"}));
  EXPECT_EQ(store("ねこ が すき"), 1);
  EXPECT_EQ(store("うま"), 4);
  EXPECT_EQ(store("ねこ"), 1);
  EXPECT_EQ(sentenceFile(), records({"ねこ", "いぬ", "とり", "うま"}));
}

TEST_F(SentenceStoreTest, ShortWriteOfTheNewRecordFails) {
  openWith(records({"いぬ"}));
  fileSystem.planFaults("pwrite:1:part");
  EXPECT_EQ(store("ねこ が すき"), -1);
}

class FullSentenceFileTest : public SentenceStoreTest {
protected:
  // 40000 records of filler, record 7 holding a sentence of its own.
  static std::string fullFile(int recordCount) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(recordCount) * kSentenceRecordSize);
    for (int n = 1; n <= recordCount; ++n) bytes += sentenceRecordBytes(n == 7 ? "ねこ が すき" : "あ い");
    return bytes;
  }
};

TEST_F(FullSentenceFileTest, MatchIsStillFoundButNothingNewIsWritten) {
  openWith(fullFile(kMaxSentences));
  const std::size_t size = sentenceFile().size();
  EXPECT_EQ(store("ねこ が すき だよ"), 7);
  EXPECT_EQ(store("いぬ"), 0);
  EXPECT_EQ(sentenceFile().size(), size);
  EXPECT_EQ(fileSystem.writeCount, 0);
}

TEST_F(FullSentenceFileTest, RecordsBeyondTheLimitAreNeverCompared) {
  std::string contents = fullFile(kMaxSentences);
  contents += sentenceRecordBytes("いぬ");
  openWith(contents);
  EXPECT_EQ(store("いぬ"), 0);
  EXPECT_EQ(fileSystem.writeCount, 0);
}

} // namespace
