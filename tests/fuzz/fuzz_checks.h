#pragma once
// What the fuzz targets hold the code to: a failed check aborts with its text, which
// libFuzzer reports as a crash and saves the input.

#include <cstdio>
#include <cstdlib>

#include "talk/line_validation.h"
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

// The normalized line: words (characters that normalization keeps) separated by single
// ASCII spaces; it may begin with a space and never ends with one. `text` holds `length`
// bytes and a NUL after them. What each character is comes from the validation itself
// (classifyCharacter, whose table the unit tests hold at its boundaries); this checks
// the shape of the line.
inline bool isNormalizedLine(const char* text, int length) {
  bool afterSpace = false;
  int position = 0;
  while (position < length) {
    if (text[position] == ' ') {
      if (afterSpace) return false;
      afterSpace = true;
      ++position;
      continue;
    }
    int size;
    if (classifyCharacter(text, position, size) == CharacterClass::separator) return false;
    position += size;
    afterSpace = false;
  }
  return position == length && (length == 0 || text[length - 1] != ' ');
}
