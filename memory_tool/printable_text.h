#pragma once
// Whether a text is printable Shift-JIS throughout, decided at the speed of reading it:
// check asks it of every sentence and every word of a memory, millions of characters.

#include "platform/character_forms.h"

// What isPrintableText has learned from one CharacterForms, a byte per code. Pairs are at
// lead << 8 | trail; a single byte is at its value, where no pair ever is (no lead byte
// below 0x81 is asked for a pair). Static storage starts with nothing known.
struct PrintableCodes {
  static constexpr unsigned char kPairPrintable = 1;
  static constexpr unsigned char kSinglePrintable = 2;
  static constexpr unsigned char kPairKnown = 4;
  static constexpr unsigned char kSingleKnown = 8;

  const CharacterForms* forms; // whose answers they are
  unsigned char codes[0x10000];
};
extern PrintableCodes printableCodes;

// Bit k: the pair at bytes + 2k is known to be printable.
inline unsigned printablePairBit(const unsigned char* bytes, int k) {
  const unsigned state = printableCodes.codes[bytes[2 * k] << 8 | bytes[2 * k + 1]];
  return (state & PrintableCodes::kPairPrintable) << k;
}

// isPrintableText without its short cut for words.
bool isPrintableTextBlockwise(const unsigned char* bytes, int count, int readable,
                              CharacterForms& forms);

// True exactly when invalidTextOffset(bytes, count, forms) < 0: every character of the
// `count` bytes, read as characterAt reads them, is printable. `readable` (at least
// `count`) is how many bytes from `bytes` on may be read; with room for whole blocks
// around the text (a record in a scan buffer) it is tested a block at a time. Bytes past
// `count` never change the result.
inline bool isPrintableText(const unsigned char* bytes, int count, int readable,
                            CharacterForms& forms) {
  // Most words are a few pairs and nothing else: six pairs are looked up whatever the
  // length, four more for a longer word, and those past the text masked off, so that
  // hardly a branch follows the length. A known printable pair begins with a lead byte,
  // so a text of them reads as pairs.
  constexpr int kShortPairs = 10;
  constexpr int kCommonPairs = 6; // most words have no more: the others only when needed
  if (&forms == printableCodes.forms && count <= 2 * kShortPairs && count % 2 == 0 &&
      readable >= 2 * kShortPairs) {
    unsigned found = 0;
#pragma GCC unroll 10
    for (int k = 0; k < kCommonPairs; ++k) found |= printablePairBit(bytes, k);
    if (count > 2 * kCommonPairs) {
#pragma GCC unroll 10
      for (int k = kCommonPairs; k < kShortPairs; ++k) found |= printablePairBit(bytes, k);
    }
    const unsigned needed = (1u << count / 2) - 1;
    if ((found & needed) == needed) return true;
  }
  return isPrintableTextBlockwise(bytes, count, readable, forms);
}
