// isPrintableText answers exactly what invalidTextOffset does, on any bytes: damaged
// files hold anything. Each case runs twice: with nothing readable past the text (a
// buffer of its own size, so that a sanitizer sees any read past it), and inside a whole
// record's room with random bytes after it, which must not change the answer.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "memory_tool/printable_text.h"
#include "memory_tool/record_text.h"

namespace {

constexpr int kRecordRoom = 68; // a sentence record, the largest a caller has

class PrintableTextTest : public ::testing::Test {
protected:
  // Checks `text` both ways; false (after a failure) when they disagree.
  bool agrees(const std::vector<unsigned char>& text) {
    const int count = static_cast<int>(text.size());
    const bool expected = invalidTextOffset(text.data(), count, forms_) < 0;
    const std::vector<unsigned char> exact(text);
    std::vector<unsigned char> roomy(text);
    const int readable = count > kRecordRoom ? count : kRecordRoom;
    while (static_cast<int>(roomy.size()) < readable) {
      roomy.push_back(static_cast<unsigned char>(random_()));
    }
    const bool alone = isPrintableText(exact.data(), count, count, forms_);
    const bool inRecord = isPrintableText(roomy.data(), count, readable, forms_);
    EXPECT_EQ(alone, expected) << describe(text);
    EXPECT_EQ(inRecord, expected) << describe(text);
    return alone == expected && inRecord == expected;
  }

  static std::string describe(const std::vector<unsigned char>& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char byte : text) {
      hex += digits[byte >> 4];
      hex += digits[byte & 15];
      hex += ' ';
    }
    return "bytes: " + hex;
  }

  CharacterForms forms_;
  std::mt19937 random_{20261220};
};

TEST_F(PrintableTextTest, EverySingleByteAndEveryPair) {
  for (int byte = 0; byte < 256; ++byte) {
    if (!agrees({static_cast<unsigned char>(byte)})) return;
  }
  for (int code = 0; code < 0x10000; ++code) {
    if (!agrees({static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)})) return;
  }
}

// Bytes drawn mostly from the classes where reading goes wrong: lead and trail bytes,
// half-width katakana, the bytes that are no character, common rows of real text.
unsigned char biasedByte(std::mt19937& random) {
  const auto pick = [&](int low, int high) {
    return static_cast<unsigned char>(low + static_cast<int>(random() % (high - low + 1)));
  };
  switch (random() % 10) {
  case 0: return pick(0x20, 0x7E);                                 // printable ASCII
  case 1: return pick(0x00, 0x1F);                                 // controls, NUL
  case 2: {
    const unsigned char odd[] = {0x7F, 0x80, 0xA0, 0xFD, 0xFE, 0xFF};
    return odd[random() % 6];
  }
  case 3: return pick(0x81, 0x9F);                                 // lead bytes
  case 4: return pick(0xE0, 0xFC);
  case 5: return pick(0x40, 0x7E);                                 // trail bytes
  case 6: return pick(0x80, 0xFC);
  case 7: return pick(0xA1, 0xDF);                                 // half-width katakana
  default: {
    const unsigned char rows[] = {0x82, 0x83, 0x88, 0x89, 0x98, 0xEA, 0xED, 0xFA, 0xFC};
    return rows[random() % 9];
  }
  }
}

// Texts of real characters (hiragana, kanji, ASCII), with a damaged byte now and then,
// and runs of raw biased bytes: every way a lead byte can start, end or be cut off.
TEST_F(PrintableTextTest, RandomTextsUpToAWordAndPastASentence) {
  for (int round = 0; round < 200000; ++round) {
    const int length = round % 4 == 3 ? static_cast<int>(random_() % 71)
                                      : static_cast<int>(random_() % 25);
    const bool mostlyText = round % 2 == 0;
    std::vector<unsigned char> text;
    while (static_cast<int>(text.size()) < length) {
      if (mostlyText && random_() % 8 != 0) {
        switch (random_() % 3) {
        case 0: // hiragana
          text.push_back(0x82);
          text.push_back(static_cast<unsigned char>(0x9F + random_() % (0xF1 - 0x9F + 1)));
          break;
        case 1: // a first-level kanji
          text.push_back(static_cast<unsigned char>(0x89 + random_() % (0x97 - 0x89 + 1)));
          text.push_back(static_cast<unsigned char>(0x80 + random_() % (0xFC - 0x80 + 1)));
          break;
        default:
          text.push_back(static_cast<unsigned char>(0x20 + random_() % 0x5F));
        }
      } else {
        text.push_back(biasedByte(random_));
      }
    }
    text.resize(static_cast<std::size_t>(length)); // a pair cut at the end
    if (!agrees(text)) return;
  }
}

// The answers learned from one set of forms are not taken for another's; both agree.
TEST_F(PrintableTextTest, AFreshFormsObjectGivesTheSameAnswers) {
  const std::vector<unsigned char> texts[] = {
      {0x82, 0xA0, 0x20, 0x41}, {0x85, 0x40}, {0xB1, 0x82, 0xA0}, {0x82}, {0x41, 0x81}};
  for (const auto& text : texts) {
    const bool first = isPrintableText(text.data(), static_cast<int>(text.size()),
                                       static_cast<int>(text.size()), forms_);
    CharacterForms other;
    const bool second = isPrintableText(text.data(), static_cast<int>(text.size()),
                                        static_cast<int>(text.size()), other);
    EXPECT_EQ(first, second) << describe(text);
    EXPECT_EQ(second, invalidTextOffset(text.data(), static_cast<int>(text.size()), other) < 0)
        << describe(text);
  }
}

} // namespace
