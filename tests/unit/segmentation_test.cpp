// Word segmentation on Shift-JIS bytes: the spaces placed by the tokens' parts of speech,
// her known words taken whole where the analyser does not know them, and their lookup in
// one pass of the index.

#include "talk/line_segmentation.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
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

// Tokens written with '|' between them, each with its class after a '/' and a '*' when
// the analyser does not know it: "ねこ/n|が/r|すき/n*".
struct Tokens {
  std::string line;
  std::vector<Token> tokens;
};

WordClass classOf(char letter) {
  switch (letter) {
  case 'n': return WordClass::noun;
  case 'v': return WordClass::verbalNoun;
  case 's': return WordClass::suru;
  case '9': return WordClass::number;
  case 't': return WordClass::thing;
  case 'p': return WordClass::prefix;
  case 'b': return WordClass::bound;
  case 'x': return WordClass::nounSuffix;
  case 'c': return WordClass::copula;
  case 'r': return WordClass::role;
  case 'q': return WordClass::question;
  default: return WordClass::word;
  }
}

Tokens tokensOf(const std::string& written) {
  Tokens result;
  std::size_t at = 0;
  while (at <= written.size()) {
    std::size_t bar = written.find('|', at);
    if (bar == std::string::npos) bar = written.size();
    const std::string piece = written.substr(at, bar - at);
    const std::size_t slash = piece.rfind('/');
    const std::string text = piece.substr(0, slash);
    const std::string mark = slash == std::string::npos ? "w" : piece.substr(slash + 1);
    result.line += text;
    result.tokens.push_back({static_cast<int>(result.line.size()), classOf(mark[0]),
                             mark.find('*') != std::string::npos});
    at = bar + 1;
  }
  return result;
}

std::string spaced(const Tokens& tokens, const std::vector<WholeStretch>& whole = {}) {
  char buffer[kLineLimit + 1] = {};
  tokens.line.copy(buffer, tokens.line.size());
  const int count = placeSpaces(buffer, static_cast<int>(tokens.line.size()), tokens.tokens.data(),
                                static_cast<int>(tokens.tokens.size()), whole.data(),
                                static_cast<int>(whole.size()));
  EXPECT_EQ(buffer[count], '\0');
  return std::string(buffer, static_cast<std::size_t>(count));
}

// The stretches chosen, as their texts.
std::vector<std::string> chosen(const Tokens& tokens, WordSet& known) {
  WholeStretch whole[kMostWholeWords];
  WholeWordCandidates candidates;
  const int count = chooseWholeWords(tokens.line.c_str(), static_cast<int>(tokens.line.size()),
                                     tokens.tokens.data(), static_cast<int>(tokens.tokens.size()),
                                     known, whole, candidates);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i)
    texts.push_back(tokens.line.substr(whole[i].start, whole[i].end - whole[i].start));
  if (count < 0) texts.push_back("failed");
  return texts;
}

TEST(SegmentationTest, SpacesGoAsASpeakerPutsThemByPartOfSpeech) {
  struct Case {
    const char* tokens;
    const char* expected;
  };
  const Case cases[] = {
      // Role particles alone; a copula after a noun starts a word with what follows.
      {"きょう/n|は/r|いい/w|てんき/n|だ/c|ね/b", "きょう は いい てんき だね"},
      {"わたし/n|は/r|ねこ/n|が/r|すき/n|です/c", "わたし は ねこ が すき です"},
      // Inflections, non-independent verbs, the nominaliser ん and a copula after it.
      {"あなた/n|は/r|がんばっ/w|てる/b|ん/b|だ/c|よ/b", "あなた は がんばってるんだよ"},
      {"駅/n|まで/r|歩き/w|まし/b|た/b", "駅 まで 歩きました"},
      {"いい/w|です/c|ね/b", "いいですね"},
      // こと keeps its copula; a な of an adjectival noun stays on it.
      {"大切/n|な/b|こと/t|です/c", "大切な ことです"},
      // か ends a sentence with the final particles after it; elsewhere it stands alone.
      {"それで/w|いい/w|か/q|な/b", "それで いいかな"},
      {"ねこ/n|か/q|いぬ/n", "ねこ か いぬ"},
      {"行き/w|ます/b|か/q|？", "行きますか？"},
      // する on its noun, numerals together, suffixes and prefixes on their words.
      {"勉強/v|し/s|なさい/b", "勉強しなさい"},
      {"はやく/w|し/s|なさい/b", "はやく しなさい"},
      {"１/9|２/9|時/x|だ/c", "１２時 だ"},
      {"お/p|ちゃ/n|を/r|のみ/w|たい/b", "おちゃ を のみたい"},
      // Letters and digits are word characters too; punctuation and symbols take no space.
      {"abc/n|です/c|１２/9", "abc です １２"},
      {"ねこ/n|、|すき/n|？", "ねこ、すき？"},
      {"ねこ/n|?", "ねこ?"},
      {"！|！|？", "！！？"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    EXPECT_EQ(spaced(tokensOf(c.tokens)), c.expected);
  }
}

TEST(SegmentationTest, HerWordsAreNounsAndNoSpaceGoesInsideThem) {
  // As a second analysis gives them: one token, a noun whatever the analyser thought.
  EXPECT_EQ(spaced(tokensOf("つばきせんぱい/w*|だ/c|よ/b"), {{0, 14}}), "つばきせんぱい だよ");
  // An analyser that cut it anyway: still whole.
  EXPECT_EQ(spaced(tokensOf("つば/n|きせん/n|ぱい/n|が/r|すき/n"), {{0, 14}}), "つばきせんぱい が すき");
}

TEST(SegmentationTest, KnownWordsAreTakenWholeOnlyWhereTheAnalyserDoesNotKnowBetter) {
  struct Case {
    const char* tokens;
    std::vector<std::string> known;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Over a token the dictionary does not hold.
      {"つば/n|きせん/n|ぱいがすき/n*", {"つばきせんぱい", "つば"}, {"つばきせんぱい"}},
      // Dictionary words only: the seed words hiding in them stay hidden.
      {"きょう/n|は/r|いい/w|てんき/n|だ/c|ね/b", {"はい", "いい", "てんき"}, {}},
      {"か/n|わい/n|いい/w|ねこ/n", {"いい", "わいい"}, {}},
      // A run of whole tokens: kept whole.
      {"椿/n|先輩/n|が/r|すき/n", {"椿先輩", "先輩"}, {"椿先輩"}},
      // The longest first, then the leftmost; none overlapping one taken.
      {"あ/n*|い/n*|う/n*|え/n*", {"あい", "いうえ"}, {"いうえ"}},
      {"あか/n*|いう/n*|えお/n*", {"あかい", "いうえ", "うえお"}, {"あかい", "うえお"}},
      // A word of one kana is never taken whole.
      {"ね/n*|こ/n", {"ね"}, {}},
      // Word characters only.
      {"ねこ/n*|、|いぬ/n", {"ねこ、いぬ"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    WordSet known;
    known.words.insert(c.known.begin(), c.known.end());
    EXPECT_EQ(chosen(tokensOf(c.tokens), known), c.expected);
  }
}

TEST(SegmentationTest, TheLineNeverPassesTheLimitTheLastSpacesAreLeftOut) {
  // 31 two-byte nouns (62 bytes): room for 6 of the 30 spaces, the first ones.
  std::string tokens;
  std::string expected;
  for (int i = 0; i < 31; ++i) {
    if (i > 0) tokens += "|";
    tokens += "ね/n";
    expected += i > 0 && i <= 6 ? " ね" : "ね";
  }
  const std::string line = spaced(tokensOf(tokens));
  EXPECT_EQ(line.size(), static_cast<std::size_t>(kLineLimit));
  EXPECT_EQ(line, expected);
}

TEST(SegmentationTest, OneLookupAtMostOfPiecesAWordCouldBe) {
  WordSet known;
  EXPECT_EQ(chosen(tokensOf("ねこ/n|が/r|すき/n"), known), std::vector<std::string>{});
  EXPECT_EQ(known.lookUps, 1);
  EXPECT_EQ(chosen(tokensOf("ねこ/n|！|すき/n"), known), std::vector<std::string>{});
  EXPECT_EQ(known.lookUps, 1) << "no piece of 3 to 21 bytes of word characters: nothing to look up";
  // Every piece asked for: on character boundaries, 3 to 21 bytes of word characters.
  int asked = 0;
  class Spy final : public KnownWords {
  public:
    explicit Spy(int& asked) : asked_(asked) {}
    int lookUp(const char* line, const TextSpan spans[], int count, std::uint8_t known[]) override {
      std::set<std::pair<int, int>> asked_spans;
      for (int i = 0; i < count; ++i) {
        EXPECT_GE(spans[i].length, 3);
        EXPECT_LE(spans[i].length, 21);
        EXPECT_EQ(std::string(line + spans[i].start, spans[i].length).find("、"), std::string::npos);
        EXPECT_TRUE(asked_spans.insert({spans[i].start, spans[i].length}).second) << "asked twice";
        known[i] = 0;
      }
      asked_ += count;
      return 0;
    }

  private:
    int& asked_;
  } spy(asked);
  const Tokens ascii = tokensOf(std::string(68, 'a') + "/n*");
  WholeStretch whole[kMostWholeWords];
  WholeWordCandidates candidates;
  EXPECT_EQ(
      chooseWholeWords(ascii.line.c_str(), 68, ascii.tokens.data(), 1, spy, whole, candidates), 0);
  EXPECT_GT(asked, 0);
  EXPECT_LE(asked, kMostTextSpans);
  // Unknown tokens among known ones: each piece once, whether it runs over whole tokens or not.
  const Tokens mixed = tokensOf("つば/n|きせん/n|ぱいがすき/n*|ねこ/n|が/r|すき/n");
  EXPECT_EQ(chooseWholeWords(mixed.line.c_str(), static_cast<int>(mixed.line.size()),
                             mixed.tokens.data(), static_cast<int>(mixed.tokens.size()), spy, whole,
                             candidates),
            0);
  known.fails = true;
  EXPECT_EQ(chosen(tokensOf("つば/n|きせん/n|ぱい/n*"), known), std::vector<std::string>{"failed"});
}

TEST(SegmentationTest, AnySpaceCountsOnlyAsAWholeCharacter) {
  EXPECT_TRUE(holdsSpace("ねこ が", 7));
  EXPECT_TRUE(holdsSpace("ねこ　が", 8));
  // ａ (0x82 0x81) followed by @ (0x40): the bytes 0x81 0x40 are no full-width space.
  EXPECT_FALSE(holdsSpace("ａ@", 3));
  EXPECT_FALSE(holdsSpace("ねこがすき", 10));
}

// The tokens of a fixed line, as MeCab would give them, without stretches and with them.
class FixedTokenizer final : public Tokenizer {
public:
  std::vector<Token> plain;
  std::vector<Token> withWhole;
  std::vector<WholeStretch> askedWhole;
  int calls = 0;
  int tokenize(const char*, int, const WholeStretch whole[], int wholeCount, Token out[],
               int capacity) override {
    ++calls;
    askedWhole.assign(whole, whole + wholeCount);
    const std::vector<Token>& tokens = wholeCount > 0 ? withWhole : plain;
    if (tokens.empty()) return -1; // the line does not convert and back
    for (std::size_t i = 0; i < tokens.size() && static_cast<int>(i) < capacity; ++i)
      out[i] = tokens[i];
    return static_cast<int>(tokens.size());
  }
};

TEST(SegmentationTest, TheSegmenterAnalysesAgainWithHerWordsAndLeavesSpacedLinesAsTyped) {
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
  tokenizer.plain = tokensOf("つば/n|きせん/n|ぱいがすき/n*").tokens;
  tokenizer.withWhole = tokensOf("つばきせんぱい/n|が/r|すき/n").tokens;
  EXPECT_EQ(run("つばきせんぱいがすき"), "つばきせんぱい が すき");
  EXPECT_EQ(tokenizer.calls, 2);
  ASSERT_EQ(tokenizer.askedWhole.size(), 1u);
  EXPECT_EQ(tokenizer.askedWhole[0].start, 0);
  EXPECT_EQ(tokenizer.askedWhole[0].end, 14);
  // Nothing of hers to take whole: one analysis.
  tokenizer.calls = 0;
  tokenizer.plain = tokensOf("ねこ/n|が/r|すき/n").tokens;
  EXPECT_EQ(run("ねこがすき"), "ねこ が すき");
  EXPECT_EQ(tokenizer.calls, 1);
  EXPECT_EQ(run("ねこ がすき"), "ねこ がすき");
  EXPECT_EQ(run("ねこ　がすき"), "ねこ　がすき");
  EXPECT_EQ(tokenizer.calls, 1) << "a line with a space is the user's own segmentation";
  tokenizer.plain.clear();
  EXPECT_EQ(run("ねこがすき"), "ねこがすき");
  // A second analysis that fails, or a memory that cannot be read: the line as typed.
  tokenizer.plain = tokensOf("つば/n|きせん/n|ぱいがすき/n*").tokens;
  tokenizer.withWhole.clear();
  EXPECT_EQ(run("つばきせんぱいがすき"), "つばきせんぱいがすき");
  tokenizer.withWhole = tokensOf("つばきせんぱい/n|が/r|すき/n").tokens;
  // Another line, which the pass for the last one cannot answer.
  tokenizer.plain = tokensOf("つば/n|きせん/n|ぱいをすき/n*").tokens;
  memory.fileSystem.planFaults("pread:1:eio");
  EXPECT_EQ(run("つばきせんぱいをすき"), "つばきせんぱいをすき");
}

} // namespace
