/*
 * Accumulates decimal digits and maps single hex digits, keeping no state between calls.
 */
#include "memory_tool/number_text.h"

int readDecimal(const char* text, int length, std::int64_t limit, std::int64_t& value) {
  value = 0;
  int i = 0;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so value stays within 10 * limit + 9.
    if (value > limit) return 0;
    ++i;
  }
  return i;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
