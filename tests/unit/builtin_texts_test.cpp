// The built-in texts where their size is the rule, and the shipped exclusion list.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "learning/learning_files.h"
#include "talk/screen_texts.h"
#include "text/sjis_text.h"

namespace {

TEST(BuiltinTexts, HelpLinesFitTheScreen) {
  // The first help line is exactly the 68 bytes of the editor's limit.
  const std::string help = kHelpFormat;
  EXPECT_EQ(help.find('\n'), 68u);
}

// The shipped exclusion list bars the poor keywords it lists and none of the words the
// seed memory answers to.
TEST(ShippedExclusionText, BarsFunctionWordsButNoSeedWord) {
  std::ifstream file(KOTOBA_SOURCE_DIR "/data/JYOGAI.TNG", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  ASSERT_GT(text.size(), 0u);
  ASSERT_LE(text.size(), static_cast<std::size_t>(kExclusionReadLimit));
  const auto barred = [&](const std::string& word) {
    return SjisText::contains(text.data(), static_cast<int>(text.size()), word.data(),
                              static_cast<int>(word.size()));
  };
  for (const char* word : {"です", "それ", "あなた", "から", "しかし", "する", "こんな"}) {
    EXPECT_TRUE(barred(word)) << word;
  }
  for (const char* word : {"よい", "わるい", "だめ", "いや", "そう", "ううん", "うん", "はい",
                           "いいえ", "いい", "こんにちは", "こんにちわ", "こうた", "コウタ",
                           "つばき", "椿", "ねこ", "すき", "てんき", "いぬ"}) {
    EXPECT_FALSE(barred(word)) << word;
  }
}

} // namespace
