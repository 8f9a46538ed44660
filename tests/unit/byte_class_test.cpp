#include "text/byte_class.h"

#include <gtest/gtest.h>

namespace {

// Each query at both sides of every edge of its ranges, and at the ends of the byte.
TEST(ByteClass, EveryClassAtItsBoundaries) {
  struct Case {
    int byte;
    bool lead, trail, letter, digit, space;
  };
  const Case cases[] = {
      {0x00, false, false, false, false, false}, {0x08, false, false, false, false, false},
      {0x09, false, false, false, false, true},  {0x0D, false, false, false, false, true},
      {0x0E, false, false, false, false, false}, {0x1F, false, false, false, false, false},
      {0x20, false, false, false, false, true},  {0x21, false, false, false, false, false},
      {0x2F, false, false, false, false, false}, {0x30, false, false, false, true, false},
      {0x39, false, false, false, true, false},  {0x3A, false, false, false, false, false},
      {0x3F, false, false, false, false, false}, {0x40, false, true, false, false, false},
      {0x41, false, true, true, false, false},   {0x5A, false, true, true, false, false},
      {0x5B, false, true, false, false, false},  {0x60, false, true, false, false, false},
      {0x61, false, true, true, false, false},   {0x7A, false, true, true, false, false},
      {0x7B, false, true, false, false, false},  {0x7E, false, true, false, false, false},
      {0x7F, false, false, false, false, false}, {0x80, false, true, false, false, false},
      {0x81, true, true, false, false, false},   {0x9F, true, true, false, false, false},
      {0xA0, false, true, false, false, false},  {0xA1, false, true, false, false, false},
      {0xDF, false, true, false, false, false},  {0xE0, true, true, false, false, false},
      {0xFC, true, true, false, false, false},   {0xFD, false, false, false, false, false},
      {0xFF, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    const auto byte = static_cast<unsigned char>(c.byte);
    EXPECT_EQ(ByteClass::isSjisLead(byte), c.lead);
    EXPECT_EQ(ByteClass::isSjisTrail(byte), c.trail);
    EXPECT_EQ(ByteClass::isAsciiLetter(byte), c.letter);
    EXPECT_EQ(ByteClass::isAsciiDigit(byte), c.digit);
    EXPECT_EQ(ByteClass::isSpace(byte), c.space);
    // The plain char overloads see the same byte, whatever the sign of char.
    const auto signedByte = static_cast<char>(c.byte);
    EXPECT_EQ(ByteClass::isSjisLead(signedByte), c.lead);
    EXPECT_EQ(ByteClass::isSjisTrail(signedByte), c.trail);
    EXPECT_EQ(ByteClass::isAsciiLetter(signedByte), c.letter);
  }
}

// What the callers rely on, over all 256 values: every lead byte can also be a trail
// byte; no byte from 0x80 on is a letter, a digit or a space; the sizes of the classes.
TEST(ByteClass, PropertiesOverEveryByte) {
  int leads = 0;
  int trails = 0;
  int letters = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_TRUE(!ByteClass::isSjisLead(byte) || ByteClass::isSjisTrail(byte)) << b;
    if (b >= 0x80) {
      EXPECT_FALSE(ByteClass::isAsciiLetter(byte) || ByteClass::isAsciiDigit(byte) ||
                   ByteClass::isSpace(byte))
          << b;
    }
    leads += ByteClass::isSjisLead(byte);
    trails += ByteClass::isSjisTrail(byte);
    letters += ByteClass::isAsciiLetter(byte);
  }
  EXPECT_EQ(leads, 31 + 29);
  EXPECT_EQ(trails, 63 + 125);
  EXPECT_EQ(letters, 52);
}

} // namespace
