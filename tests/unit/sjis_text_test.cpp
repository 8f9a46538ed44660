#include "text/sjis_text.h"

#include <gtest/gtest.h>

namespace {

// Two terminated texts, and a text against counted bytes: the same bytes, no more and no
// fewer; the text is read no further than its NUL.
TEST(SjisText, EqualsIsByteForByteAndWholeLength) {
  EXPECT_TRUE(SjisText::equals("stats", "stats"));
  EXPECT_TRUE(SjisText::equals("", ""));
  EXPECT_FALSE(SjisText::equals("stat", "stats"));
  EXPECT_FALSE(SjisText::equals("stats", "stat"));
  EXPECT_FALSE(SjisText::equals("Stats", "stats"));
  EXPECT_TRUE(SjisText::equals("\x82\xCD\x82\xA2", "\x82\xCD\x82\xA2"));

  EXPECT_TRUE(SjisText::equals("tail", "tail 3", 4));
  EXPECT_FALSE(SjisText::equals("tail", "tail 3", 5));
  EXPECT_FALSE(SjisText::equals("tail", "tai", 3));
  EXPECT_FALSE(SjisText::equals("", "\0", 1)); // a NUL among the bytes is a byte
  EXPECT_TRUE(SjisText::equals("", "x", 0));
}

} // namespace
