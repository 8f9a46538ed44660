#pragma once
// What the fuzz targets hold the code to: a failed check aborts with its text, which
// libFuzzer reports as a crash and saves the input.

#include <cstdio>
#include <cstdlib>

#include "text/byte_class.h"

#define FUZZ_CHECK(condition)                                                                 \
  ((condition) ? static_cast<void>(0) : fuzzCheckFailed(#condition, __FILE__, __LINE__))

[[noreturn]] inline void fuzzCheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

inline bool isDoubleByte(const char* text, int position) {
  return ByteClass::isSjisLead(text[position]) && ByteClass::isSjisTrail(text[position + 1]);
}

inline bool inCodeRange(int code, int first, int last) { return code >= first && code <= last; }

// Word characters of a normalized line: kanji and every code above them, kana, ー ― ～.
inline bool isWordCode(int code) {
  return code >= 0x889F || (inCodeRange(code, 0x8340, 0x8396) && code != 0x837F) ||
         inCodeRange(code, 0x829F, 0x82F1) || code == 0x815B || code == 0x815C ||
         code == 0x8160;
}

// Full-width digits and letters.
inline bool isFullWidthLetterOrDigit(int code) {
  return inCodeRange(code, 0x824F, 0x8258) || inCodeRange(code, 0x8260, 0x8279) ||
         inCodeRange(code, 0x8281, 0x829A);
}

inline int codeAt(const char* text, int position) {
  return static_cast<unsigned char>(text[position]) * 256 +
         static_cast<unsigned char>(text[position + 1]);
}

// The normalized line: words (word characters, ASCII and full-width letters and digits)
// separated by single ASCII spaces; it may begin with a space and never ends with one.
// `text` holds `length` bytes and a NUL after them.
inline bool isNormalizedLine(const char* text, int length) {
  bool afterSpace = false;
  int position = 0;
  while (position < length) {
    if (isDoubleByte(text, position)) {
      const int code = codeAt(text, position);
      if (!isWordCode(code) && !isFullWidthLetterOrDigit(code)) return false;
      position += 2;
      afterSpace = false;
      continue;
    }
    const char byte = text[position];
    if (byte == ' ') {
      if (afterSpace) return false;
      afterSpace = true;
    } else if (ByteClass::isAsciiLetter(byte) || ByteClass::isAsciiDigit(byte)) {
      afterSpace = false;
    } else {
      return false;
    }
    ++position;
  }
  return position == length && (length == 0 || text[length - 1] != ' ');
}
