// Word segmentation on Shift-JIS bytes: the spaces placed from token ends given as byte
// offsets, her known words kept whole, and their lookup in one pass of the index.

#include "talk/line_segmentation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "learning/word_index.h"
#include "platform/tokenizer.h"
#include "tests/support/learning_files_fixture.h"
#include "tests/support/record_bytes.h"

namespace {

// Words she knows, from a set; counts the lookups.
class WordSet final : public KnownWords {
public:
  std::set<std::string> words;
  int lookUps = 0;
  bool fails = false;
  int lookUp(const char* line, const TextSpan spans[], int count, std::uint8_t known[]) override {
    ++lookUps;
    for (int i = 0; i < count; ++i) {
      known[i] = words.count(std::string(line + spans[i].start, spans[i].length)) != 0 ? 1 : 0;
    }
    return fails ? -1 : 0;
  }
};

// The token ends from tokens written with '|' between them: "ねこ|が|すき".
std::vector<int> endsOf(const std::string& tokens, std::string& line) {
  std::vector<int> ends;
  line.clear();
  for (char byte : tokens) {
    if (byte == '|') {
      ends.push_back(static_cast<int>(line.size()));
    } else {
      line += byte;
    }
  }
  ends.push_back(static_cast<int>(line.size()));
  return ends;
}

std::string segmented(const std::string& tokens, WordSet& known) {
  std::string line;
  const std::vector<int> ends = endsOf(tokens, line);
  char buffer[kLineLimit + 1] = {};
  line.copy(buffer, line.size());
  const int count = placeSpaces(buffer, static_cast<int>(line.size()), ends.data(),
                                static_cast<int>(ends.size()), known);
  EXPECT_EQ(buffer[count], '\0');
  return std::string(buffer, static_cast<std::size_t>(count));
}

TEST(SegmentationTest, SpacesGoBetweenWordTokensAndKnownWordsStayWhole) {
  struct Case {
    const char* tokens;
    std::vector<std::string> known;
    const char* expected;
  };
  const Case cases[] = {
      {"きょう|は|いい|てんき|だ|ね", {}, "きょう は いい てんき だ ね"},
      // Letters and digits are word characters too; punctuation and symbols take no space.
      {"abc|です|１２", {}, "abc です １２"},
      {"ねこ|、|すき|？", {}, "ねこ、すき？"},
      {"ねこ|?", {}, "ねこ?"},
      {"！|！|？", {}, "！！？"},
      // A seed word whose ends are token ends; one that ends inside a token cannot be kept.
      {"つば|きせん|ぱい", {"つばきせんぱい"}, "つばきせんぱい"},
      {"つば|きせん|ぱいがすき", {"つばきせんぱい"}, "つば きせん ぱいがすき"},
      {"椿|先輩|が|すき", {"椿先輩", "先輩"}, "椿先輩 が すき"},
      // The longest first, then the leftmost; a word overlapping one taken stays apart.
      {"あ|い|う|え", {"あい", "いうえ"}, "あ いうえ"},
      {"あ|い|う|え", {"あい", "いう", "うえ"}, "あい うえ"},
      {"あ|い|う", {"あい", "いう"}, "あい う"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    WordSet known;
    known.words.insert(c.known.begin(), c.known.end());
    EXPECT_EQ(segmented(c.tokens, known), c.expected);
  }
}

TEST(SegmentationTest, TheLineNeverPassesTheLimitTheLastSpacesAreLeftOut) {
  // 31 two-byte tokens (62 bytes): room for 6 of the 30 spaces, the first ones.
  std::string tokens;
  std::string expected;
  for (int i = 0; i < 31; ++i) {
    if (i > 0) tokens += "|";
    tokens += "ね";
    expected += i > 0 && i <= 6 ? " ね" : "ね";
  }
  WordSet known;
  const std::string line = segmented(tokens, known);
  EXPECT_EQ(line.size(), static_cast<std::size_t>(kLineLimit));
  EXPECT_EQ(line, expected);
}

TEST(SegmentationTest, OneLookupAtMostAndTheLineAsTypedWhenItFails) {
  WordSet known;
  EXPECT_EQ(segmented("ねこ|が|すき", known), "ねこ が すき");
  EXPECT_EQ(known.lookUps, 1);
  EXPECT_EQ(segmented("ねこ|！|すき", known), "ねこ！すき");
  EXPECT_EQ(known.lookUps, 1) << "no run of two word tokens: nothing to look up";
  known.fails = true;
  EXPECT_EQ(segmented("ねこ|が|すき", known), "ねこがすき");
}

TEST(SegmentationTest, AnySpaceCountsOnlyAsAWholeCharacter) {
  EXPECT_TRUE(holdsSpace("ねこ が", 7));
  EXPECT_TRUE(holdsSpace("ねこ　が", 8));
  // ａ (0x82 0x81) followed by @ (0x40): the bytes 0x81 0x40 are no full-width space.
  EXPECT_FALSE(holdsSpace("ａ@", 3));
  EXPECT_FALSE(holdsSpace("ねこがすき", 10));
}

TEST(SegmentationTest, KnownWordsAreTheIndexEntriesOfExactlyThatWord) {
  MemoryLearningFiles memory;
  LearningFiles& files = memory.open("", wordEntryBytes("いいえ", {1}) + wordEntryBytes("ねこ", {2}) +
                                             wordEntryBytes("つばきせんぱい", {3}));
  const std::string text = "ねこねこいいつばきせんぱい";
  const TextSpan spans[] = {{0, 4}, {4, 4}, {8, 4}, {12, 14}, {12, 6}, {0, 26}};
  std::uint8_t known[6] = {9, 9, 9, 9, 9, 9};
  memory.fileSystem.readCount = 0;
  ASSERT_EQ(findKnownWords(files, text.c_str(), spans, 6, known), 0);
  EXPECT_EQ(std::vector<int>(known, known + 6), (std::vector<int>{1, 1, 0, 1, 0, 0}));
  EXPECT_EQ(memory.fileSystem.readCount, 2) << "one fill of the scan buffer, then the end";
  ASSERT_EQ(findKnownWords(files, text.c_str(), spans, 3, known), 0);
  EXPECT_EQ(memory.fileSystem.readCount, 2) << "the same line again: answered from the first pass";
  memory.fileSystem.planFaults("pread:1:eio");
  const std::string other = "いぬ" + text;
  EXPECT_EQ(findKnownWords(files, other.c_str(), spans, 6, known), -1);
}

// Token ends of a fixed line, as MeCab would give them.
class FixedTokenizer final : public Tokenizer {
public:
  std::vector<int> ends;
  int calls = 0;
  int tokenEnds(const char*, int, int out[], int capacity) override {
    ++calls;
    if (ends.empty()) return -1; // the line does not convert and back
    for (std::size_t i = 0; i < ends.size() && static_cast<int>(i) < capacity; ++i) out[i] = ends[i];
    return static_cast<int>(ends.size());
  }
};

TEST(SegmentationTest, TheSegmenterLeavesSpacedAndUnconvertibleLinesAsTyped) {
  MemoryLearningFiles memory;
  LearningFiles& files = memory.open("", wordEntryBytes("つばきせんぱい", {1}));
  FixedTokenizer tokenizer;
  LineSegmenter segmenter(tokenizer, files);
  auto run = [&](const std::string& typed) {
    char buffer[kLineLimit + 1] = {};
    typed.copy(buffer, typed.size());
    const int count = segmenter.filterLine(buffer, static_cast<int>(typed.size()));
    return std::string(buffer, static_cast<std::size_t>(count));
  };
  tokenizer.ends = {4, 10, 14, 16, 20};
  EXPECT_EQ(run("つばきせんぱいがすき"), "つばきせんぱい が すき");
  EXPECT_EQ(run("ねこ がすき"), "ねこ がすき");
  EXPECT_EQ(run("ねこ　がすき"), "ねこ　がすき");
  EXPECT_EQ(tokenizer.calls, 1) << "a line with a space is the user's own segmentation";
  tokenizer.ends.clear();
  EXPECT_EQ(run("ねこがすき"), "ねこがすき");
}

} // namespace
