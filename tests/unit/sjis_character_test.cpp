#include "text/sjis_character.h"

#include <gtest/gtest.h>

namespace {

// The length at every offset of a line read from its start, as the editor, the screen,
// validation, segmentation, the index and find walk it: a pair is a lead byte and a trail
// byte inside the text; a lead byte at the end, or before a byte that is no trail byte
// (0x7F, a control byte, the NUL), counts alone.
TEST(SjisCharacter, TheLengthAtEachOffsetReadFromTheStart) {
  struct Case {
    const char* name;
    const char* bytes;
    int count;
    const char* lengths; // '1' or '2' per offset
  };
  const Case cases[] = {
      {"ascii", "ab", 2, "11"},
      {"a pair", "\x82\xA0", 2, "21"},
      {"a lead byte last", "a\x82", 2, "11"},
      {"the pair cut by the count", "\x82\xA0", 1, "1"},
      {"a lead byte before 0x7F", "\x82\x7F", 2, "11"},
      {"a lead byte before a space", "\x88 ", 2, "11"},
      {"a half-width katakana is one byte", "\xB1\x82\xA0", 3, "121"},
      {"the highest lead and trail", "\xFC\xFC", 2, "21"},
      {"0xFD leads nothing", "\xFD\x40", 2, "11"},
      {"the full-width space", "\x81\x40", 2, "21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int at = 0; at < c.count; ++at) {
      EXPECT_EQ(SjisText::characterLength(c.bytes, at, c.count), c.lengths[at] - '0') << at;
      const auto* unsignedBytes = reinterpret_cast<const unsigned char*>(c.bytes);
      EXPECT_EQ(SjisText::characterLength(unsignedBytes, at, c.count), c.lengths[at] - '0') << at;
    }
  }
  // In a terminated text the NUL ends a pair as the count does.
  EXPECT_EQ(SjisText::characterLength("\x82", 0), 1);
  EXPECT_EQ(SjisText::characterLength("\x82\xA0", 0), 2);
  EXPECT_EQ(SjisText::characterLength("\x82 ", 0), 1);
}

TEST(SjisCharacter, TheFullWidthSpaceOnlyWhereBothBytesAreInside) {
  EXPECT_TRUE(SjisText::isFullWidthSpaceAt("a\x81\x40", 1, 3));
  EXPECT_FALSE(SjisText::isFullWidthSpaceAt("a\x81\x40", 1, 2)); // its trail byte is past the count
  EXPECT_FALSE(SjisText::isFullWidthSpaceAt("\x81\x41", 0, 2));  // 、
  EXPECT_FALSE(SjisText::isFullWidthSpaceAt(" ", 0, 1));
}

// What may not reach a terminal raw, over every byte: 0x00-0x1F and 0x7F; never a byte of
// a double-byte character or a half-width katakana.
TEST(SjisCharacter, ControlBytesAreTheC0BytesAndDel) {
  int controls = 0;
  for (int b = 0; b < 256; ++b) {
    const bool control = SjisText::isControlByte(static_cast<unsigned char>(b));
    EXPECT_EQ(control, b < 0x20 || b == 0x7F) << b;
    controls += control;
  }
  EXPECT_EQ(controls, 33);
}

} // namespace
