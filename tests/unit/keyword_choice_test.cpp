/*
 * Words are cut from a line, barred by the exclusion text, looked up in an index and narrowed to
 * one keyword, which depends on question or statement and on the clock. The fixture's choose runs
 * these steps in order and needs the index opened by knownWords first. Splitting and the clock's
 * remainder are also tested alone. Kana count as two bytes each in the length limits.
 */
#include "talk/keyword_choice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "learning/word_index.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/learning_files_fixture.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/record_bytes.h"

namespace {

using Slots = char[kWordSlotCount][kWordSlotSize];

std::vector<std::string> split(const std::string& line) {
  Slots slots;
  std::memset(slots, 'x', sizeof slots); // what an earlier line left
  splitWords(line.c_str(), slots);
  std::vector<std::string> words;
  for (const auto& slot : slots) {
    const std::string word(slot);
    // A slot holds its word and zeros only.
    for (std::size_t i = word.size(); i < sizeof slot; ++i) EXPECT_EQ(slot[i], '\0') << word;
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

TEST(SplitWords, TakesWordsOfThreeToNineteenBytesThatASpaceFollows) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Nine kana and an a make 19 bytes and pass, ten kana make 20 and do not. The last word of a
  // line has no space after it and is dropped. Of the eleven words that qualify in the longest
  // line, the first ten are kept.
  const Case cases[] = {
      {"ねこ が すき だよ", {"ねこ", "すき"}},
      {"こんにちは", {}},
      {"こんにちは げんき", {"こんにちは"}},
      {"あいうえおかきくけこ ねこ", {}},
      {"あいうえおかきくけa ねこ", {"あいうえおかきくけa"}},
      {"abc ねこ", {"abc"}},
      {"ab ねこ", {}},
      {" こんにちは げんき", {"こんにちは"}},
      {"ねこ と ねこ だ", {"ねこ", "ねこ"}},
      {"あい かき くけ こさ しす せそ たち つて とな にぬ ねの はひ",
       {"あい", "かき", "くけ", "こさ", "しす", "せそ", "たち", "つて", "とな", "にぬ"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(split(c.line), c.words);
  }
}

class ChooseKeywordTest : public ::testing::Test {
protected:
  MemoryLearningFiles memory;
  FixedClock clock;
  char exclusionText[kExclusionBufferSize] = {};
  char keyword[kKeywordSize];
  Slots slots;

  void knownWords(const std::vector<std::string>& words) {
    std::string index;
    for (const std::string& word : words) index += wordEntryBytes(word, {1});
    memory.open("", index);
  }
  void excluded(const std::string& text) { std::strcpy(exclusionText, text.c_str()); }

  // The keyword chosen, or "-" when none was.
  std::string choose(const std::string& line, int question) {
    splitWords(line.c_str(), slots);
    std::memset(keyword, 'x', sizeof keyword);
    std::strcpy(keyword, "あいうえおかきくけa"); // a long earlier keyword
    Candidates candidates;
    takeCandidates(exclusionText, slots, keyword, candidates);
    CandidateEntries found;
    // Sentence number 0 links nothing, so the index stays as knownWords made it and a test can
    // choose several times.
    EXPECT_EQ(lookUpCandidates(memory.files, candidates.words, candidates.count, 0, line.c_str(), found),
              0);
    const int chosen = chooseKeyword(candidates, found.known, keyword, question, clock);
    // The earlier keyword fills 19 bytes, so a shorter one such as ねこ must be followed by zeros,
    // or old bytes would remain behind it.
    for (int i = static_cast<int>(std::strlen(keyword)); i < kLongestKeyword + 1; ++i) {
      EXPECT_EQ(keyword[i], '\0') << "keyword byte " << i;
    }
    if (chosen < 0) {
      EXPECT_EQ(keyword[0], '\0');
      return "-";
    }
    EXPECT_STREQ(keyword, candidates.words[chosen]);
    return keyword;
  }
};

TEST_F(ChooseKeywordTest, QuestionPrefersKnownStatementPrefersNew) {
  knownWords({"いぬ", "ねこ"});
  excluded("これ");
  // 0 marks a statement, 1 a question. Only ねこ, which is known, and すき, which is new, compete,
  // since no space follows だよ.
  EXPECT_EQ(choose("ねこ が すき だよ", 0), "すき");
  EXPECT_EQ(choose("ねこ が すき だよ", 1), "ねこ");
  // Only the other kind there: it is taken.
  EXPECT_EQ(choose("ねこ いぬ です", 0), "ねこ");
  EXPECT_EQ(choose("すき らしい です", 1), "すき");
}

TEST_F(ChooseKeywordTest, SameKindIsPickedByTheClock) {
  knownWords({});
  excluded("これ");
  clock.seconds = 1000; // 1000 % 2 = 0
  EXPECT_EQ(choose("ねこ が すき だよ", 0), "ねこ");
  clock.seconds = 1001;
  EXPECT_EQ(choose("ねこ が すき だよ", 0), "すき");
  clock.seconds = 1002; // 1002 % 3 = 0, 1003 % 3 = 1
  // No word is known, so the question falls back on the new ones and the remainder runs over all
  // three.
  EXPECT_EQ(choose("いぬ ねこ とり だよ", 1), "いぬ");
  clock.seconds = 1003;
  EXPECT_EQ(choose("いぬ ねこ とり だよ", 1), "ねこ");
}

TEST_F(ChooseKeywordTest, ExclusionTextBarsAnySubstring) {
  knownWords({"ねこ"});
  excluded("あいう\r\nだいすき\r\nかきく");
  // だいすき contains すき, so the known ねこ is taken although a statement prefers new words.
  EXPECT_EQ(choose("ねこ が すき だよ", 0), "ねこ");
  excluded("かわいい\r\nね\r\nこ");
  EXPECT_EQ(choose("ねこ が すき だよ", 1), "ねこ"); // ね and こ apart do not bar ねこ
  excluded("すきねこ");
  EXPECT_EQ(choose("ねこ が すき だよ", 0), "-");
}

TEST_F(ChooseKeywordTest, NoCandidateGivesAnEmptyKeyword) {
  knownWords({"こんにちは"});
  excluded("これ");
  EXPECT_EQ(choose("こんにちは", 1), "-");
  EXPECT_EQ(choose("ね こ が", 0), "-");
}

TEST(RandomIndex, TimeInSecondsModuloTheCount) {
  struct Case {
    std::uint32_t seconds;
    std::uint16_t n;
    int expected;
  };
  // A count of 0 must give 0 instead of a division by zero. The largest time must be taken as
  // unsigned: 4294967295 % 10 is 5, where a signed -1 would give a negative index.
  const Case cases[] = {
      {1000, 0, 0}, {1000, 1, 0},       {1000, 3, 1},        {1000, 5, 0},
      {1007, 5, 2}, {4294967295u, 10, 5}, {4294967295u, 65535, 0}, {0, 7, 0},
  };
  FixedClock clock;
  for (const Case& c : cases) {
    clock.seconds = c.seconds;
    EXPECT_EQ(randomIndex(clock, c.n), c.expected) << c.seconds << " % " << c.n;
  }
}

} // namespace
