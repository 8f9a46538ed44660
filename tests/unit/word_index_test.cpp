/*
 * Checks looking up a word in the index file and adding a sentence's number to the entries of its
 * words. Each test first builds an index in memory from wordEntryBytes through openWith, then
 * calls findWordEntry or linkSentenceToWords. Linking tests compare file bytes afterwards, so a
 * change to a neighbouring entry fails them too. The in-memory file system also counts writes and
 * can make a chosen one fail.
 */
#include "learning/word_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "tests/support/learning_files_fixture.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/record_bytes.h"

namespace {

using Numbers = std::vector<std::uint16_t>;

// Both ends are included: range(2, 11) gives ten numbers, a full list. The last must stay below
// 65535, or the 16-bit counter wraps to 0 and the loop never ends.
Numbers range(std::uint16_t first, std::uint16_t last) {
  Numbers numbers;
  for (std::uint16_t n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

class WordIndexTest : public ::testing::Test {
protected:
  // Declared first because members are initialized in declaration order and the two references
  // below bind through it.
  MemoryLearningFiles memory;
  MemoryFileSystem& fileSystem = memory.fileSystem;
  LearningFiles& files = memory.files;

  void openWith(const std::string& contents) { memory.open("", contents); }
  std::string& indexFile() { return memory.index(); }
  // Entries count from 0. substr throws if the entry would start past the end of the file and
  // returns fewer bytes if the file ends inside it.
  std::string entryAt(int index) {
    return indexFile().substr(static_cast<std::size_t>(index) * kWordEntrySize, kWordEntrySize);
  }
};

TEST_F(WordIndexTest, FindsOnlyTheExactWord) {
  openWith(wordEntryBytes("いいえ", {2}) + wordEntryBytes("はい", {3, 8}) + wordEntryBytes("ABC", {5}));
  struct Case {
    const char* word;
    int expected;
  };
  // は and いい only begin a stored word, はいい runs past one, and the full-width or lower-case letters
  // are different bytes, so none of them match.
  const Case cases[] = {
      {"はい", 1}, {"はいい", 0}, {"は", 0}, {"いい", 0}, {"ABC", 1}, {"ＡＢＣ", 0}, {"abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    WordEntry entry{};
    EXPECT_EQ(findWordEntry(files, c.word, entry), c.expected);
  }
  WordEntry entry{};
  ASSERT_EQ(findWordEntry(files, "はい", entry), 1);
  EXPECT_STREQ(entry.word, "はい");
  EXPECT_EQ(sentenceCount(entry), 2);
  EXPECT_EQ(entry.sentenceNumbers[1], 8);
}

TEST_F(WordIndexTest, EmptyOrCutIndexFindsNothing) {
  openWith("");
  WordEntry entry{};
  EXPECT_EQ(findWordEntry(files, "はい", entry), 0);
  // One byte short of an entry: the word itself is intact, yet a torn entry is not found.
  openWith(wordEntryBytes("はい", {1}).substr(0, kWordEntrySize - 1));
  EXPECT_EQ(findWordEntry(files, "はい", entry), 0);
}

// A damaged word field without a NUL is read as its first 21 bytes and never further.
TEST_F(WordIndexTest, UnterminatedWordFieldIsReadAsTwentyOneBytes) {
  const std::string field = "abcdefghijklmnopqrstuv"; // 22 bytes, no NUL
  // Built with an empty word so that the number 4 is in place, then the word field alone is
  // overwritten.
  std::string damaged = wordEntryBytes("", {4});
  damaged.replace(0, kWordFieldSize, field);
  openWith(damaged);

  WordEntry entry{};
  EXPECT_EQ(findWordEntry(files, field.substr(0, 21).c_str(), entry), 1);
  EXPECT_EQ(findWordEntry(files, field.c_str(), entry), 0);

  EXPECT_EQ(linkSentenceToWords(files, 9, "abcdefghijklmnopqrstu ねこ"), 0);
  std::string expected = wordEntryBytes("", {4, 9});
  expected.replace(0, kWordFieldSize, field);
  EXPECT_EQ(indexFile(), expected); // the word field goes back unchanged
}

TEST_F(WordIndexTest, LinksEveryWholeWordEntryAndNothingElse) {
  // 天 occurs in the sentence only as the start of 天気, not as a word between spaces, so it keeps
  // {3}.
  openWith(wordEntryBytes("いい", {1}) + wordEntryBytes("よい", {4, 5, 6}) + wordEntryBytes("いいえ", {2}) +
           wordEntryBytes("天気", {}) + wordEntryBytes("天", {3}));
  EXPECT_EQ(linkSentenceToWords(files, 9, "よい 天気"), 0);
  EXPECT_EQ(indexFile(), wordEntryBytes("いい", {1}) + wordEntryBytes("よい", {4, 5, 6, 9}) +
                             wordEntryBytes("いいえ", {2}) + wordEntryBytes("天気", {9}) +
                             wordEntryBytes("天", {3}));
}

TEST_F(WordIndexTest, FramingMatchesAtBothEndsOfTheLine) {
  openWith(wordEntryBytes("ねこ", {}) + wordEntryBytes("すき", {}) + wordEntryBytes("こんにちは", {}));
  // ねこ follows a leading space and すき ends the line with no space after it; both still count as
  // whole words.
  EXPECT_EQ(linkSentenceToWords(files, 3, " ねこ が すき"), 0);
  EXPECT_EQ(linkSentenceToWords(files, 4, "こんにちわ"), 0);
  EXPECT_EQ(indexFile(),
            wordEntryBytes("ねこ", {3}) + wordEntryBytes("すき", {3}) + wordEntryBytes("こんにちは", {}));
}

TEST_F(WordIndexTest, WordTwiceInTheSentenceGetsTheNumberOnce) {
  openWith(wordEntryBytes("ねこ", {2}));
  EXPECT_EQ(linkSentenceToWords(files, 7, "ねこ と ねこ だ"), 0);
  EXPECT_EQ(indexFile(), wordEntryBytes("ねこ", {2, 7}));
}

// The slot rule: the first slot that is empty or equal; a full list drops its oldest.
TEST_F(WordIndexTest, SlotRule) {
  struct Case {
    const char* what;
    Numbers before;
    std::uint16_t number;
    Numbers after;
  };
  // Lists run in order of arrival, not by value: linking 1 to a full 2..11 drops 2 and puts 1
  // last.
  const Case cases[] = {
      {"empty entry", {}, 7, {7}},
      {"appended as newest", {4, 5, 6}, 9, {4, 5, 6, 9}},
      {"already there", {4, 5, 6}, 5, {4, 5, 6}},
      {"full list drops the oldest", range(1, 10), 11, range(2, 11)},
      {"full list already holding it", range(1, 10), 5, range(1, 10)},
      {"dropped number comes back newest", range(2, 11), 1,
       {3, 4, 5, 6, 7, 8, 9, 10, 11, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openWith(wordEntryBytes("ねこ", c.before));
    // Reset for each case, since the file system is shared by the whole loop.
    fileSystem.writeCount = 0;
    EXPECT_EQ(linkSentenceToWords(files, c.number, "ねこ が すき"), 0);
    EXPECT_EQ(indexFile(), wordEntryBytes("ねこ", c.after));
    // A number already present leaves the entry as it was, and nothing is written back.
    EXPECT_EQ(fileSystem.writeCount, c.before == c.after ? 0 : 1);
  }
}

TEST_F(WordIndexTest, ShortRewriteStopsTheScan) {
  openWith(wordEntryBytes("ねこ", {1}) + wordEntryBytes("が", {}) + wordEntryBytes("すき", {2}) +
           wordEntryBytes("だよ", {3}));
  // The second write is the one for が. ねこ, written before it, keeps its new number: a failure does
  // not undo earlier entries.
  fileSystem.planFaults("pwrite:2:eio");
  EXPECT_EQ(linkSentenceToWords(files, 9, "ねこ が すき だよ"), -1);
  EXPECT_EQ(entryAt(0), wordEntryBytes("ねこ", {1, 9}));
  EXPECT_EQ(entryAt(1), wordEntryBytes("が", {}));
  EXPECT_EQ(fileSystem.writeCount, 2); // すき and だよ are never reached
  EXPECT_EQ(entryAt(2), wordEntryBytes("すき", {2}));
  EXPECT_EQ(entryAt(3), wordEntryBytes("だよ", {3}));
}

} // namespace
