#include "talk/speech_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

#include "talk/persona_tables.h"

namespace {

constexpr int kSentenceBufferSize = 73; // the least a caller's buffer holds

// Preparation is idempotent (equal lengths are never exchanged), so every suite may
// run it whatever ran before.
class SpeechTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { prepareSpeechTables(); }
};

std::string swapped(const std::string& sentence) {
  std::array<char, kSentenceBufferSize> buffer{};
  std::memcpy(buffer.data(), sentence.data(), sentence.size());
  swapLeadingPerson(buffer.data());
  return buffer.data();
}

std::string converted(const std::string& sentence) {
  std::array<char, kSentenceBufferSize> buffer{};
  std::memcpy(buffer.data(), sentence.data(), sentence.size());
  convertEnding(buffer.data());
  return buffer.data();
}

template <typename Row, typename Length>
void expectNonIncreasing(const Row* rows, int count, Length length) {
  for (int i = 1; i < count; ++i) {
    EXPECT_GE(length(rows[i - 1]), length(rows[i])) << "row " << i;
  }
}

using SpeechTables = SpeechTest;

TEST_F(SpeechTables, HoldTheirRowsThenTheEndEntry) {
  auto rows = [](const char* const* forms) {
    int n = 0;
    while (forms[n][0] != '\0') ++n;
    return n;
  };
  EXPECT_EQ(rows(addresseeForms), kAddresseeFormCount);
  EXPECT_EQ(rows(speakerForms), kSpeakerFormCount);
  int rules = 0;
  while (endingRules[rules].pattern[0] != '\0') ++rules;
  EXPECT_EQ(rules, kEndingRuleCount);
}

TEST_F(SpeechTables, AreLongestFirstAfterPreparation) {
  auto formLength = [](const char* form) { return std::strlen(form); };
  expectNonIncreasing(addresseeForms, kAddresseeFormCount, formLength);
  expectNonIncreasing(speakerForms, kSpeakerFormCount, formLength);
  expectNonIncreasing(endingRules, kEndingRuleCount,
                      [](const EndingRule& rule) { return rule.patternLength; });
  for (int i = 0; i < kEndingRuleCount; ++i) {
    EXPECT_EQ(endingRules[i].patternLength,
              static_cast<int>(std::strlen(endingRules[i].pattern)))
        << endingRules[i].pattern;
  }
  EXPECT_EQ(endingRules[kEndingRuleCount].pattern[0], '\0'); // the end row stays last
}

// What the conversions rely on: no pattern twice, no replacement longer than its pattern,
// patterns of 4 to 12 bytes, and no form of one person table starting a form of the other.
TEST_F(SpeechTables, KeepTheirShape) {
  std::set<std::string> patterns;
  for (int i = 0; i < kEndingRuleCount; ++i) {
    const std::string pattern = endingRules[i].pattern;
    const std::string replacement = endingRules[i].replacement;
    EXPECT_TRUE(patterns.insert(pattern).second) << pattern;
    EXPECT_GE(pattern.size(), 4U) << pattern;
    EXPECT_LE(pattern.size(), 12U) << pattern;
    EXPECT_LE(replacement.size(), pattern.size()) << pattern;
  }

  std::set<std::string> addressees(addresseeForms, addresseeForms + kAddresseeFormCount);
  std::set<std::string> speakers(speakerForms, speakerForms + kSpeakerFormCount);
  EXPECT_EQ(addressees.size(), static_cast<std::size_t>(kAddresseeFormCount)); // none twice
  EXPECT_EQ(speakers.size(), static_cast<std::size_t>(kSpeakerFormCount));
  for (const std::string& a : addressees) {
    for (const std::string& s : speakers) {
      EXPECT_NE(a.rfind(s, 0), 0U) << a << " / " << s;
      EXPECT_NE(s.rfind(a, 0), 0U) << s << " / " << a;
    }
  }
}

// A few rows, by their Shift-JIS bytes.
TEST_F(SpeechTables, HoldTheRowsTheirBytesSay) {
  auto replacementOf = [](const char* pattern) -> std::string {
    for (int i = 0; i < kEndingRuleCount; ++i) {
      if (std::strcmp(endingRules[i].pattern, pattern) == 0) return endingRules[i].replacement;
    }
    return "(none)";
  };
  EXPECT_EQ(replacementOf("\x82\xc5\x82\xb7"), "\x82\xe6"); // です -> よ
  EXPECT_EQ(replacementOf("\x82\xb1\x82\xc6\x82\xc5\x82\xb7"), "\x82\xb1\x82\xc6"); // ことです -> こと
  EXPECT_EQ(std::set<std::string>(speakerForms, speakerForms + kSpeakerFormCount).count("\x8e\x84"),
            1U); // 私
  EXPECT_EQ(swapped("\x8c\x4e"), "\x8e\x84");               // 君 -> 私
  EXPECT_EQ(swapped("\x8e\x84"), "\x82\xa0\x82\xc8\x82\xbd"); // 私 -> あなた
}

struct ConversionCase {
  const char* sentence;
  const char* expected;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.sentence; }

class SwapLeadingPersonTest : public SpeechTest,
                              public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(SwapLeadingPersonTest, ReplacesTheFormAtTheStart) {
  EXPECT_EQ(swapped(GetParam().sentence), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwapLeadingPersonTest,
    ::testing::Values(
        // The longest form wins: all 18 bytes go, not only しおなぎ.
        ConversionCase{"しおなぎミオちゃん は やさしい", "私 は やさしい"},
        ConversionCase{"汐凪みお君 は やさしい", "私 は やさしい"},
        ConversionCase{"ミオ が すき", "私 が すき"},
        ConversionCase{"わたし は あなた が すき", "あなた は あなた が すき"},
        ConversionCase{"あなた は わたし が すき", "私 は わたし が すき"},
        // The character after the form is not looked at.
        ConversionCase{"きみどり の ふく", "私どり の ふく"},
        ConversionCase{"ぼくじょう に いく", "あなたじょう に いく"},
        ConversionCase{"君", "私"},
        ConversionCase{"僕 は いく", "あなた は いく"},
        ConversionCase{"ぼく は いく", "あなた は いく"},
        ConversionCase{"ねこ は きみ が すき", "ねこ は きみ が すき"},
        ConversionCase{"し", "し"}, // shorter than every form that starts like it
        ConversionCase{"", ""}));

class ConvertEndingTest : public SpeechTest,
                          public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConvertEndingTest, AppliesTheLongestMatchingRule) {
  EXPECT_EQ(converted(GetParam().sentence), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertEndingTest,
    ::testing::Values(
        ConversionCase{"ねこ が すきです", "ねこ が すきよ"},
        ConversionCase{"たいせつな ことです", "たいせつな こと"}, // rule 21, not 67
        ConversionCase{"がんばってるんだよ", "がんばってるのよ"},   // rule 94, not 75
        ConversionCase{"きれいだよ", "きれいね"},
        ConversionCase{"はやく しなさいよね", "はやく するのよ"},
        ConversionCase{"です", "よ"}, // a sentence equal to a pattern
        ConversionCase{"それで いいかな", "それで いいかな"},
        ConversionCase{"あした いく", "あした いく"},
        ConversionCase{"ね", "ね"},
        ConversionCase{"", ""}));

TEST_F(SpeechTest, SwapThenEndingAsARecalledSentenceGoes) {
  std::array<char, kSentenceBufferSize> buffer{};
  const char sentence[] = "あなた は がんばってるんだよ";
  std::memcpy(buffer.data(), sentence, sizeof sentence);
  swapLeadingPerson(buffer.data());
  convertEnding(buffer.data());
  EXPECT_EQ(std::string(buffer.data()), "私 は がんばってるのよ");

  // With the swap off only the ending changes.
  EXPECT_EQ(converted(sentence), "あなた は がんばってるのよ");
}

// The largest growth: a 68-byte sentence starting with 私 becomes 72 bytes and, with its
// terminator, fills a 73-byte buffer exactly.
TEST_F(SpeechTest, LongestSentenceGrowsToFitTheCallersBuffer) {
  std::string sentence = "私";
  for (int i = 0; i < 31; ++i) sentence += "あ";
  sentence += "いく";
  ASSERT_EQ(sentence.size(), 68U);

  std::array<char, kSentenceBufferSize + 8> buffer{};
  buffer.fill('#');
  std::memcpy(buffer.data(), sentence.c_str(), sentence.size() + 1);
  swapLeadingPerson(buffer.data());
  convertEnding(buffer.data());

  EXPECT_EQ(std::string(buffer.data()), "あなた" + sentence.substr(2));
  EXPECT_EQ(std::strlen(buffer.data()), 72U);
  for (std::size_t i = kSentenceBufferSize; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], '#') << "byte " << i << " past the buffer was written";
  }
}

} // namespace
