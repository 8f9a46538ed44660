#include "talk/line_validation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

constexpr int kBufferSize = 136; // lineBuffer

// A line as readLine leaves it: the text, then zero bytes to the end of the buffer.
struct Line {
  std::array<char, kBufferSize> bytes{};
  int typedLength = 0;

  explicit Line(const std::string& typed) {
    typedLength = static_cast<int>(typed.size());
    std::memcpy(bytes.data(), typed.data(), typed.size());
  }
  char* data() { return bytes.data(); }
  std::string text() const { return std::string(bytes.data()); }
  // True when every byte from the end of the text up to the end of the typed line is 0.
  bool tailIsZero() const {
    for (int i = static_cast<int>(text().size()); i <= typedLength; ++i) {
      if (bytes[static_cast<std::size_t>(i)] != '\0') return false;
    }
    return true;
  }
};

struct ValidationCase {
  const char* typed;
  int result;
  const char* normalized; // the text afterwards; empty after kLineNoWordPair
};

void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.typed; }

class ValidateLineTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ValidateLineTest, GivesResultAndLeavesText) {
  const ValidationCase& c = GetParam();
  Line line(c.typed);
  EXPECT_EQ(validateLine(line.data()), c.result);
  EXPECT_EQ(line.text(), c.normalized);
  if (c.result != kLineNoWordPair) {
    EXPECT_TRUE(line.tailIsZero());
  }
}

INSTANTIATE_TEST_SUITE_P(
    QuestionTest, ValidateLineTest,
    ::testing::Values(
        ValidationCase{"ねこ、かわいい？", kLineQuestion, "ねこ かわいい"},
        ValidationCase{"ねこ?", kLineQuestion, "ねこ"},
        ValidationCase{"ねこ? ", kLineStatement, "ねこ"},
        // The last two bytes are ａ's trail byte 0x81 and H 0x48: bytes, not characters.
        ValidationCase{"ねこ\x82\x81H", kLineQuestion, "ねこ\x82\x81H"},
        ValidationCase{"ねこ", kLineStatement, "ねこ"},
        // The repeat test decides before the question mark counts.
        ValidationCase{"ははは？", kLineTripleRepeat, "ははは"}));

INSTANTIATE_TEST_SUITE_P(
    WordPair, ValidateLineTest,
    ::testing::Values(ValidationCase{"", kLineNoWordPair, ""},
                      ValidationCase{"あ", kLineNoWordPair, ""},
                      ValidationCase{"亜", kLineNoWordPair, ""},
                      ValidationCase{"亜亜", kLineStatement, "亜亜"},
                      ValidationCase{"ね こ", kLineNoWordPair, ""},
                      ValidationCase{"ア イ ウ", kLineNoWordPair, ""},
                      ValidationCase{"What?", kLineNoWordPair, ""},
                      ValidationCase{"ABC", kLineNoWordPair, ""},
                      ValidationCase{"①②", kLineNoWordPair, ""},
                      // Full-width letters stay but break the run; です makes the pair.
                      ValidationCase{"ＡＢＣ です", kLineStatement, "ＡＢＣ です"},
                      ValidationCase{"あＡい", kLineNoWordPair, ""}));

INSTANTIATE_TEST_SUITE_P(
    Separators, ValidateLineTest,
    ::testing::Values(
        ValidationCase{"（こんにちは）", kLineStatement, " こんにちは"},
        ValidationCase{"ねこ  　いぬ", kLineStatement, "ねこ いぬ"},
        ValidationCase{"ｱｲｳ ねこ", kLineStatement, " ねこ"},
        ValidationCase{"ねこ。。。", kLineStatement, "ねこ"},
        ValidationCase{"ねこ\tいぬ\x7f", kLineStatement, "ねこ いぬ"},
        // 0x837F cannot be a character (0x7F is no trail byte): two single bytes.
        ValidationCase{"ねこ\x83\x7fいぬ", kLineStatement, "ねこ いぬ"},
        ValidationCase{"ねこ\x82 いぬ", kLineStatement, "ねこ いぬ"},
        ValidationCase{"ねこ\x82", kLineStatement, "ねこ"}));

INSTANTIATE_TEST_SUITE_P(
    TripleRepeat, ValidateLineTest,
    ::testing::Values(
        ValidationCase{"すごーーーい", kLineTripleRepeat, "すごーーーい"},
        ValidationCase{"ははは", kLineTripleRepeat, "ははは"},
        ValidationCase{"aaa あい", kLineTripleRepeat, "aaa あい"},
        ValidationCase{"はは", kLineStatement, "はは"},
        ValidationCase{"ねー", kLineStatement, "ねー"},
        ValidationCase{"ababab あい", kLineStatement, "ababab あい"},
        // Two equal kanji 0x9F9F: four equal bytes, but only two characters.
        ValidationCase{"\x9f\x9f\x9f\x9f", kLineStatement, "\x9f\x9f\x9f\x9f"},
        ValidationCase{"\x9f\x9f\x9f\x9f\x9f\x9f", kLineTripleRepeat,
                       "\x9f\x9f\x9f\x9f\x9f\x9f"}));

INSTANTIATE_TEST_SUITE_P(
    RunLimit, ValidateLineTest,
    ::testing::Values(
        ValidationCase{"あいうえおかきくけこ", kLineStatement, "あいうえおかきくけこ"},
        ValidationCase{"あいうえおかきくけこさ", kLineOverlongRun, "あいうえおかきくけこさ"},
        ValidationCase{"あいうえおかきくけこa", kLineOverlongRun, "あいうえおかきくけこa"},
        ValidationCase{"あいうえおかきくけこ　あいうえおかきくけこ", kLineStatement,
                       "あいうえおかきくけこ あいうえおかきくけこ"}));

// Where each code falls: a word character joins あ and い into a pair; a kept character
// stays in the text; anything else becomes a space.
enum class Expected { word, kept, space };

struct ClassCase {
  const char* character;
  Expected expected;
};

void PrintTo(const ClassCase& c, std::ostream* os) {
  for (const char* p = c.character; *p != '\0'; ++p) {
    *os << std::hex << (static_cast<unsigned>(static_cast<unsigned char>(*p))) << ' ';
  }
}

class CharacterClassTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(CharacterClassTest, NormalizesByClass) {
  const ClassCase& c = GetParam();
  const std::string character = c.character;

  Line pair("あ" + character + "い");
  EXPECT_EQ(normalizeLine(pair.data()), c.expected == Expected::word ? 1 : 0);

  Line kept("ああ" + character + "いい");
  ASSERT_EQ(normalizeLine(kept.data()), 1);
  EXPECT_EQ(kept.text(), c.expected == Expected::space ? "ああ いい" : "ああ" + character + "いい");
}

INSTANTIATE_TEST_SUITE_P(
    DoubleByte, CharacterClassTest,
    ::testing::Values(
        ClassCase{"\x88\x9e", Expected::space}, ClassCase{"\x88\x9f", Expected::word},
        ClassCase{"\x9f\xfc", Expected::word}, ClassCase{"\xe0\x40", Expected::word},
        ClassCase{"\xf0\x40", Expected::word}, ClassCase{"\xfc\xfc", Expected::word},
        ClassCase{"\x87\x40", Expected::space}, // ①
        ClassCase{"\x83\x40", Expected::word}, ClassCase{"\x83\x7e", Expected::word},
        ClassCase{"\x83\x80", Expected::word}, ClassCase{"\x83\x96", Expected::word},
        ClassCase{"\x83\x97", Expected::space}, ClassCase{"\x82\x9e", Expected::space},
        ClassCase{"\x82\x9f", Expected::word}, ClassCase{"\x82\xf1", Expected::word},
        ClassCase{"\x82\xf2", Expected::space}, ClassCase{"\x81\x5a", Expected::space},
        ClassCase{"\x81\x5b", Expected::word}, ClassCase{"\x81\x5c", Expected::word},
        ClassCase{"\x81\x5d", Expected::space}, ClassCase{"\x81\x5f", Expected::space},
        ClassCase{"\x81\x60", Expected::word}, ClassCase{"\x81\x61", Expected::space},
        ClassCase{"\x81\x40", Expected::space}, ClassCase{"\x81\x48", Expected::space},
        ClassCase{"\x82\x4e", Expected::space}, ClassCase{"\x82\x4f", Expected::kept},
        ClassCase{"\x82\x58", Expected::kept}, ClassCase{"\x82\x59", Expected::space},
        ClassCase{"\x82\x5f", Expected::space}, ClassCase{"\x82\x60", Expected::kept},
        ClassCase{"\x82\x79", Expected::kept}, ClassCase{"\x82\x7a", Expected::space},
        ClassCase{"\x82\x80", Expected::space}, ClassCase{"\x82\x81", Expected::kept},
        ClassCase{"\x82\x9a", Expected::kept}, ClassCase{"\x82\x9b", Expected::space}));

// Only bytes that cannot start a double-byte character: a lead byte here would pair with
// the lead byte of い.
INSTANTIATE_TEST_SUITE_P(
    SingleByte, CharacterClassTest,
    ::testing::Values(
        ClassCase{"0", Expected::kept}, ClassCase{"9", Expected::kept},
        ClassCase{"A", Expected::kept}, ClassCase{"Z", Expected::kept},
        ClassCase{"a", Expected::kept}, ClassCase{"z", Expected::kept},
        ClassCase{"/", Expected::space}, ClassCase{":", Expected::space},
        ClassCase{"@", Expected::space}, ClassCase{"[", Expected::space},
        ClassCase{"`", Expected::space}, ClassCase{"{", Expected::space},
        ClassCase{"?", Expected::space}, ClassCase{"\x01", Expected::space},
        ClassCase{"\t", Expected::space}, ClassCase{"\x7f", Expected::space},
        ClassCase{"\x80", Expected::space}, ClassCase{"\xa0", Expected::space},
        ClassCase{"\xa1", Expected::space}, ClassCase{"\xdf", Expected::space},
        ClassCase{"\xfd", Expected::space}, ClassCase{"\xff", Expected::space}));

TEST(NormalizeLine, FullLineShrinksInPlaceAndClearsWhatIsLeft) {
  // 68 bytes as typed: 34 characters, every other one a separator.
  std::string typed;
  for (int i = 0; i < 17; ++i) typed += "ね、";
  Line line(typed);
  ASSERT_EQ(normalizeLine(line.data()), 0); // no two word characters touch
  EXPECT_EQ(line.bytes[0], '\0');

  std::string words;
  for (int i = 0; i < 11; ++i) words += "ねこ、";
  words += "\x81\x40"; // 68 bytes, ending in a full-width space
  Line wordLine(words);
  ASSERT_EQ(normalizeLine(wordLine.data()), 1);
  std::string expected;
  for (int i = 0; i < 11; ++i) expected += i == 0 ? "ねこ" : " ねこ";
  EXPECT_EQ(wordLine.text(), expected);
  EXPECT_TRUE(wordLine.tailIsZero());
}

// A lead byte just before the NUL is a character of its own: it must not take the NUL
// as its trail byte and walk on into whatever lies after the line.
TEST(NormalizeLine, StopsAtTheNulAfterALoneLeadByte) {
  Line line("ねこ\x82");
  const char stale[] = "いぬ"; // left over from an earlier, longer text
  std::memcpy(line.data() + 6, stale, 4);
  EXPECT_EQ(validateLine(line.data()), kLineStatement);
  EXPECT_EQ(line.text(), "ねこ");
  EXPECT_EQ(std::string(line.data() + 6, 4), "いぬ");
}

TEST(LineChecks, WorkOnTheNormalizedTextAlone) {
  EXPECT_EQ(noTripleRepeat("ab ab ab"), 1);
  EXPECT_EQ(noTripleRepeat("xyzzz"), 0);
  EXPECT_EQ(noTripleRepeat(""), 1);
  EXPECT_EQ(noOverlongRun("12345678901234567890"), 1);
  EXPECT_EQ(noOverlongRun("123456789012345678901"), 0);
  EXPECT_EQ(noOverlongRun(" 12345678901234567890 12345678901234567890"), 1);
  EXPECT_EQ(noOverlongRun(""), 1);
}

} // namespace
