#pragma once
// Numbers written as text, read back: the record numbers of the command line and of an
// import, a word entry's slots, the \xHH escapes and the reserved bytes.

#include <cstdint>

// The decimal number that begins the `length` bytes of `text`, if it is at most `limit`:
// the count of its digits, with the number in `value`; 0 when no digit begins the text
// or the number is larger. `limit` is at most INT32_MAX.
int readDecimal(const char* text, int length, std::int64_t limit, std::int64_t& value);

// The value of a hex digit, upper or lower case; -1 for any other character.
int hexDigit(char c);
