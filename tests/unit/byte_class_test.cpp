#include "text/byte_class.h"

#include <gtest/gtest.h>

namespace {

// Each query checked on all 256 values against the ranges that define it.
TEST(ByteClass, EveryByteValueIsClassifiedByItsRanges) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    const bool trail = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    const bool letter = (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A);
    const bool digit = b >= 0x30 && b <= 0x39;
    const bool space = (b >= 0x09 && b <= 0x0D) || b == 0x20;
    EXPECT_EQ(ByteClass::isSjisLead(byte), lead) << b;
    EXPECT_EQ(ByteClass::isSjisTrail(byte), trail) << b;
    EXPECT_EQ(ByteClass::isAsciiLetter(byte), letter) << b;
    EXPECT_EQ(ByteClass::isAsciiDigit(byte), digit) << b;
    EXPECT_EQ(ByteClass::isSpace(byte), space) << b;
  }
}

TEST(ByteClass, SignedCharOverloadsSeeTheSameByte) {
  EXPECT_TRUE(ByteClass::isSjisLead('\x81'));
  EXPECT_TRUE(ByteClass::isSjisTrail('\xFC'));
  EXPECT_FALSE(ByteClass::isSjisTrail('\x7F'));
  EXPECT_FALSE(ByteClass::isSjisLead('\xA1')); // half-width katakana is none of them
  EXPECT_FALSE(ByteClass::isAsciiLetter('\xC1'));
}

} // namespace
