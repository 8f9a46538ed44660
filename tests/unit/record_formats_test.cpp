// The invariants of record_formats.h, each on its boundaries, against the hand-built
// records of tests/support/record_bytes.h; and the record I/O of record_io.h on files
// that end in every possible torn tail.

#include "learning/record_formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "learning/record_io.h"
#include "learning/word_index.h"
#include "tests/support/learning_files_fixture.h"
#include "tests/support/record_bytes.h"

namespace {

std::string encoded(const WordEntry& entry) {
  unsigned char bytes[kWordEntrySize];
  encodeWordEntry(entry, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), kWordEntrySize);
}

std::string encodedSentence(const char* text) {
  unsigned char bytes[kSentenceRecordSize];
  encodeSentenceRecord(text, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), kSentenceRecordSize);
}

// Invariant 2: every text length from 0 to 68, with a stale byte behind the terminator
// and with none; a longer buffer gives its first 68 bytes.
TEST(RecordFormats, Invariant2SentenceTextThenZeros) {
  for (int length = 0; length <= kSentenceRecordSize + 2; ++length) {
    SCOPED_TRACE(length);
    std::string buffer(static_cast<std::size_t>(length), 'a');
    buffer += '\0';
    buffer += 'q'; // what the line editor can leave behind the NUL
    buffer.resize(136, '\0');
    EXPECT_EQ(encodedSentence(buffer.c_str()), sentenceRecordBytes(std::string(
                                                   static_cast<std::size_t>(length), 'a')));
  }
}

// Invariants 1 and 6: the three fields at their offsets, the numbers little-endian, at
// the extremes of the word and of a 16-bit number; decoding gives the entry back.
TEST(RecordFormats, Invariants1And6WordEntryLayout) {
  struct Case {
    std::string word;
    std::vector<std::uint16_t> numbers;
  };
  const Case cases[] = {
      {"", {}},
      {"ねこ", {1}},
      {std::string(kMaxWordLength, 'w'), {0x0102, 0xFF00, 0x00FF, kMaxSentences, 0xFFFF}},
      {"はい", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    WordEntry entry{};
    std::memcpy(entry.word, c.word.data(), c.word.size());
    for (std::size_t slot = 0; slot < c.numbers.size(); ++slot) {
      entry.sentenceNumbers[slot] = c.numbers[slot];
    }
    const std::string bytes = encoded(entry);
    EXPECT_EQ(bytes, wordEntryBytes(c.word, c.numbers));
    WordEntry decoded;
    decodeWordEntry(reinterpret_cast<const unsigned char*>(bytes.data()), decoded);
    EXPECT_EQ(encoded(decoded), bytes);
    EXPECT_EQ(sentenceCount(decoded), static_cast<int>(c.numbers.size()));
    EXPECT_EQ(sentenceCountOfBytes(reinterpret_cast<const unsigned char*>(bytes.data())),
              static_cast<int>(c.numbers.size()));
    EXPECT_EQ(wordLength(decoded), static_cast<int>(c.word.size()));
  }
  // Slots after an empty one do not count, in either form.
  const std::string gap = wordEntryBytes("ねこ", {5, 0, 7});
  EXPECT_EQ(sentenceCountOfBytes(reinterpret_cast<const unsigned char*>(gap.data())), 1);
  // A fresh entry: the word, its one number, zeros.
  EXPECT_EQ(encoded(makeWordEntry("たかい", 121)), wordEntryBytes("たかい", {121}));
  EXPECT_EQ(encoded(makeWordEntry("たかい", 0)), wordEntryBytes("たかい", {}));
}

// Invariant 3: the first and the last record, and the 16-bit numbers past the limit that
// a foreign index may hold, in 32 bits.
TEST(RecordFormats, Invariant3SentenceOffsets) {
  EXPECT_EQ(sentenceOffset(1), 0);
  EXPECT_EQ(sentenceOffset(2), kSentenceRecordSize);
  EXPECT_EQ(sentenceOffset(kMaxSentences), (kMaxSentences - 1) * kSentenceRecordSize);
  EXPECT_EQ(sentenceOffset(0xFFFF), std::int32_t{0xFFFE} * kSentenceRecordSize);
  EXPECT_EQ(wordEntryOffset(0), 0);
  EXPECT_EQ(wordEntryOffset(3), 3 * kWordEntrySize);
}

// Invariant 4, as a property: after any sequence of links, the entry holds the last ten
// distinct numbers linked, oldest first, each once, in slots 0..k-1; a link of a number
// it holds changes nothing.
TEST(RecordFormats, Invariant4LinkingKeepsTheNewestTenOnceEach) {
  std::mt19937 random(9);
  for (int trial = 0; trial < 200; ++trial) {
    WordEntry entry = makeWordEntry("ねこ", 0);
    std::deque<std::uint16_t> model;
    const int links = std::uniform_int_distribution<int>(0, 30)(random);
    for (int i = 0; i < links; ++i) {
      const auto number = static_cast<std::uint16_t>(
          std::uniform_int_distribution<int>(1, trial % 2 == 0 ? 12 : kMaxSentences)(random));
      bool held = false;
      for (const std::uint16_t n : model) held = held || n == number;
      EXPECT_EQ(addSentenceNumber(entry, number), !held);
      if (!held) {
        model.push_back(number);
        if (model.size() > kSentenceSlots) model.pop_front();
      }
    }
    EXPECT_EQ(encoded(entry),
              wordEntryBytes("ねこ", std::vector<std::uint16_t>(model.begin(), model.end())));
  }
}

// How an entry breaks invariant 4, the first place of each fault, as check reports it.
TEST(RecordFormats, Invariant4FaultsAreFoundWhereTheyFirstStand) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> slots;
    unsigned char reserved;
    int usedAfterEmpty, twiceLater, twiceEarlier;
  };
  const Case cases[] = {
      {"well formed", {3, 1, 2}, 0, -1, -1, -1},
      {"none used", {}, 0, -1, -1, -1},
      {"all ten used", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, -1, -1, -1},
      {"a gap", {4, 0, 0, 5, 6}, 0, 3, -1, -1},
      {"used only after slot 0", {0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, 0, 9, -1, -1},
      {"the first number again", {8, 2, 8}, 0, -1, 2, 0},
      {"two repeats, the first later slot", {1, 2, 2, 1}, 0, -1, 2, 1},
      {"zeros are no repeats", {1, 0, 0}, 0, -1, -1, -1},
      {"a repeat after a gap", {5, 0, 5}, 0, 2, 2, 0},
      {"a reserved byte", {1}, 0x20, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WordEntry entry = makeWordEntry("ねこ", 0);
    for (std::size_t i = 0; i < c.slots.size(); ++i) entry.sentenceNumbers[i] = c.slots[i];
    entry.reserved[kReservedSize - 1] = c.reserved;
    const SlotFaults faults = slotFaults(entry);
    EXPECT_EQ(faults.usedAfterEmpty, c.usedAfterEmpty);
    EXPECT_EQ(faults.twiceLater, c.twiceLater);
    EXPECT_EQ(faults.twiceEarlier, c.twiceEarlier);
    EXPECT_EQ(faults.reservedNotZero, c.reserved != 0);
    EXPECT_EQ(slotsAreWellFormed(entry),
              c.usedAfterEmpty < 0 && c.twiceLater < 0 && c.reserved == 0);
  }
}

// A torn tail of every size is read as it stands; appending after it puts the record
// where its number says, over the tail, and a full file takes no more sentences.
TEST(RecordIo, AppendsGoOverATornTailOfEverySize) {
  for (int tail = 0; tail < kSentenceRecordSize; ++tail) {
    SCOPED_TRACE(tail);
    MemoryLearningFiles memory;
    const std::string whole = sentenceRecordBytes("いぬ") + sentenceRecordBytes("ねこ");
    LearningFiles& files = memory.open(whole + std::string(static_cast<std::size_t>(tail), 'x'), "");
    EXPECT_EQ(appendSentence(memory.fileSystem, files.sentenceFile, lineBuffer("とり").c_str()), 3);
    EXPECT_EQ(memory.sentences(), whole + sentenceRecordBytes("とり"));
  }
  for (int tail = 0; tail < kWordEntrySize; ++tail) {
    SCOPED_TRACE(tail);
    MemoryLearningFiles memory;
    const std::string torn = std::string("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ")
                                 .substr(0, static_cast<std::size_t>(tail));
    LearningFiles& before = memory.open("", wordEntryBytes("いぬ", {1}) + torn);
    unsigned char bytes[kWordEntrySize];
    const int size = memory.fileSystem.size(before.indexFile);
    ASSERT_EQ(readTornTail(memory.fileSystem, before.indexFile, kWordEntrySize, size, bytes), tail);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(tail)),
              torn);
  }
  for (int tail = 0; tail < kWordEntrySize; ++tail) {
    SCOPED_TRACE(tail);
    MemoryLearningFiles memory;
    const std::string whole = wordEntryBytes("いぬ", {1});
    LearningFiles& files = memory.open("", whole + std::string(static_cast<std::size_t>(tail), 'y'));
    EXPECT_EQ(appendNewWord(files, "とり", 3), 0);
    EXPECT_EQ(memory.index(), whole + wordEntryBytes("とり", {3}));
  }
  MemoryLearningFiles full;
  std::string sentences;
  for (int n = 0; n < kMaxSentences; ++n) sentences += sentenceRecordBytes("き");
  LearningFiles& files = full.open(sentences, "");
  EXPECT_EQ(appendSentence(full.fileSystem, files.sentenceFile, "とり"), 0);
  EXPECT_EQ(full.sentences().size(), sentences.size());
}

// A record is read whole or not at all.
TEST(RecordIo, SentenceIsReadWholeOrNotAtAll) {
  MemoryLearningFiles memory;
  const std::string full(kSentenceRecordSize, 'a');
  LearningFiles& files = memory.open(sentenceRecordBytes("ねこ") + full + "torn", "");
  char text[136];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(readSentence(memory.fileSystem, files.sentenceFile, 2, text), 1);
  EXPECT_EQ(std::string(text), full);
  EXPECT_EQ(readSentence(memory.fileSystem, files.sentenceFile, 1, text), 1);
  EXPECT_STREQ(text, "ねこ");
  for (const std::uint16_t past : {3, 4, 0xFFFF}) {
    std::strcpy(text, "いぬ も すき");
    EXPECT_EQ(readSentence(memory.fileSystem, files.sentenceFile, past, text), 0);
    EXPECT_STREQ(text, "いぬ も すき");
  }
}

} // namespace
