// The built-in texts are Windows-31J bytes in the programs, whatever the source encoding.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "learning/learning_files.h"
#include "talk/reply_tables.h"
#include "talk/screen_texts.h"
#include "text/sjis_text.h"

namespace {

TEST(BuiltinTexts, AreShiftJisBytes) {
  EXPECT_STREQ(kPersonaName, "\x8e\xac\x93\xe2\x83\x7e\x83\x49"); // 汐凪ミオ
  EXPECT_STREQ(kTitle, "\x83\x8b\x83\x7e\x83\x69\x83\x52\x83\x67\x83\x6f Ver1.00");
  EXPECT_STREQ(fallbackReplies[4], "\x82\xbb\x82\xa4 \x81\x48"); // そう ？
  EXPECT_STREQ(hourMessages[4], "\x93\x4f\x96\xe9\x81\x40\x8a\xb4\x8e\xd3\x82\xcc\x8c\xbe"
                                "\x97\x74\x81\x40\x8f\x89\x82\xdf\x82\xc4\x82\xcc\x8c\xbe\x97\x74");
  EXPECT_STREQ(kWriteErrorMessage, "\n\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x83\x47\x83\x89\x81\x5b"
                                   "\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\n");
}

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
