// The sentence store: the duplicate rule, where a new record goes, the 40000 limit, and
// the streamed scan against the record-by-record reference (tests/support/reference_store)
// on random, damaged and torn files read whole or in short reads.

#include "learning/sentence_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "learning/record_scan.h"
#include "tests/support/learning_files_fixture.h"
#include "tests/support/record_bytes.h"
#include "tests/support/reference_store.h"

namespace {

constexpr int kSentencesPerRead = kScanBufferSize / kSentenceRecordSize;

std::string records(const std::vector<std::string>& texts) {
  std::string bytes;
  for (const std::string& text : texts) bytes += sentenceRecordBytes(text);
  return bytes;
}

class SentenceStoreTest : public ::testing::Test {
protected:
  MemoryLearningFiles memory;

  void openWith(const std::string& contents) { memory.open(contents, ""); }
  std::string& sentenceFile() { return memory.sentences(); }
  int store(const std::string& text) {
    return storeSentence(memory.files, lineBuffer(text).c_str());
  }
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
  EXPECT_EQ(storeSentence(memory.files, buffer.c_str()), 2);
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

// A match in the last record of a read, in the first of the next, and in the last record
// of the file; the new record goes after the last.
TEST_F(SentenceStoreTest, MatchesAtTheEdgesOfARead) {
  for (const int at : {kSentencesPerRead - 1, kSentencesPerRead, 2 * kSentencesPerRead - 1}) {
    SCOPED_TRACE(at);
    std::string sentences;
    for (int i = 0; i < at; ++i) sentences += sentenceRecordBytes(std::to_string(i) + "s");
    sentences += sentenceRecordBytes("ねこ が すき");
    openWith(sentences);
    EXPECT_EQ(store("ねこ が すき だよ"), at + 1);
    EXPECT_EQ(store("いぬ"), at + 2);
    EXPECT_EQ(sentenceFile(), sentences + sentenceRecordBytes("いぬ"));
  }
}

// A read that fails part way is not the end of the file: writing after the records read
// would overwrite a stored sentence, so it is a failed write, with nothing written.
TEST_F(SentenceStoreTest, AReadFailingPartWayWritesNothing) {
  std::string sentences;
  for (int i = 0; i <= kSentencesPerRead; ++i) {
    sentences += sentenceRecordBytes(std::to_string(i) + "s");
  }
  openWith(sentences);
  memory.fileSystem.planFaults("pread:2:eio");
  EXPECT_EQ(store("ねこ"), -1);
  EXPECT_EQ(sentenceFile(), sentences);
  EXPECT_EQ(memory.fileSystem.writeCount, 0);
}

TEST_F(SentenceStoreTest, ShortWriteOfTheNewRecordFails) {
  openWith(records({"いぬ"}));
  memory.fileSystem.planFaults("pwrite:1:part");
  EXPECT_EQ(store("ねこ が すき"), -1);
}

class FullSentenceFileTest : public SentenceStoreTest {
protected:
  // Records of filler, record 7 holding a sentence of its own.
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
  EXPECT_EQ(memory.fileSystem.writeCount, 0);
}

// The 40000th record is the last one compared, whatever follows it (a record, a torn
// one); one record short of the limit, the new line becomes the 40000th, and then the file
// is full.
TEST_F(FullSentenceFileTest, TheFortyThousandthRecordIsTheLastCompared) {
  std::string full = fullFile(kMaxSentences);
  full.replace(full.size() - kSentenceRecordSize, kSentenceRecordSize,
               sentenceRecordBytes("とり"));
  for (const std::string& extra :
       {std::string(), sentenceRecordBytes("いぬ"), std::string(30, 'x')}) {
    SCOPED_TRACE(extra.size());
    openWith(full + extra);
    EXPECT_EQ(store("とり が すき"), kMaxSentences);
    EXPECT_EQ(store("いぬ"), 0);
    EXPECT_EQ(store("うま"), 0);
    EXPECT_EQ(sentenceFile(), full + extra);
    EXPECT_EQ(memory.fileSystem.writeCount, 0);
  }
  const std::string nearlyFull = fullFile(kMaxSentences - 1);
  openWith(nearlyFull);
  EXPECT_EQ(store("とり"), kMaxSentences);
  EXPECT_EQ(store("うま"), 0);
  EXPECT_EQ(sentenceFile(), nearlyFull + sentenceRecordBytes("とり"));
}

// ---- Against the reference on random files --------------------------------------------

// Few distinct bytes, so that prefixes and near misses abound: single bytes, two
// double-byte characters, and the space.
const char* const kSentencePieces[] = {"a", "b", "\x82\xa0", "\x82\xa2", " "};

std::string randomText(std::mt19937& random, int maxBytes) {
  std::string text;
  const int target = std::uniform_int_distribution<int>(0, maxBytes)(random);
  while (static_cast<int>(text.size()) < target) {
    const std::string piece = kSentencePieces[std::uniform_int_distribution<int>(0, 4)(random)];
    if (static_cast<int>(text.size() + piece.size()) > maxBytes) break;
    text += piece;
  }
  return text;
}

std::string randomSentences(std::mt19937& random, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string record = sentenceRecordBytes(randomText(random, kSentenceRecordSize));
    // Now and then a byte left behind the NUL, which no comparison may read.
    if (std::uniform_int_distribution<int>(0, 9)(random) == 0)
      record[kSentenceRecordSize - 1] = 'q';
    bytes += record;
  }
  return bytes;
}

// Record counts that put records at the edges of a read, and small ones.
int randomCount(std::mt19937& random) {
  const int edges[] = {0,
                       1,
                       2,
                       kSentencesPerRead - 1,
                       kSentencesPerRead,
                       kSentencesPerRead + 1,
                       2 * kSentencesPerRead - 1,
                       2 * kSentencesPerRead + 1};
  if (std::uniform_int_distribution<int>(0, 1)(random) == 0) {
    return edges[std::uniform_int_distribution<int>(0, 7)(random)];
  }
  return std::uniform_int_distribution<int>(0, 40)(random);
}

// Torn tails, bytes behind the NUL, short reads that cut records in two: the store gives
// the number the reference gives on a file system that reads whole, and writes the same.
TEST(SentenceStore, StoringAgreesWithTheReferenceOnRandomFiles) {
  std::mt19937 random(2);
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(trial);
    std::string sentences = randomSentences(random, randomCount(random));
    if (trial % 4 == 0)
      sentences += std::string(static_cast<std::size_t>(random() % kSentenceRecordSize), 'w');
    MemoryLearningFiles program;
    MemoryLearningFiles reference;
    program.open(sentences, "");
    reference.open(sentences, "");
    if (trial % 3 == 1) {
      program.fileSystem.readLimit =
          std::uniform_int_distribution<int>(kSentenceRecordSize, 5000)(random);
    }
    for (int line = 0; line < 6; ++line) {
      std::string text = randomText(random, kSentenceRecordSize);
      // Sometimes a stored sentence again, or its beginning, or more of it.
      const int stored = static_cast<int>(program.sentences().size()) / kSentenceRecordSize;
      if (stored > 0 && line % 2 == 0) {
        const int n = std::uniform_int_distribution<int>(0, stored - 1)(random);
        std::string again = program.sentences().substr(
            static_cast<std::size_t>(n) * kSentenceRecordSize, kSentenceRecordSize);
        again = again.substr(0, std::strlen(again.c_str()));
        text = line == 2 ? again.substr(0, again.size() / 2)
                         : (again + " ab").substr(0, kSentenceRecordSize);
      }
      const std::string buffer = lineBuffer(text);
      ASSERT_EQ(storeSentence(program.files, buffer.c_str()),
                referenceStoreSentence(reference.files, buffer.c_str()))
          << "line " << line;
      ASSERT_EQ(program.sentences(), reference.sentences()) << "line " << line;
    }
  }
}

} // namespace
