#pragma once
// Whole numbers in decimal digits, read from text and written as text, in fixed buffers.

#include <cstdint>

namespace Decimal {

// The most bytes written for one number: a sign and the 19 digits of INT64_MIN.
inline constexpr int kMostBytes = 20;

// The number that the decimal digits at the start of the `length` bytes of `text` spell,
// if it is at most `limit`: the count of its digits, with the number in `value`; 0 when
// no digit begins the text or the number is larger. `limit` is at most INT32_MAX.
int read(const char* text, int length, std::int64_t limit, std::int64_t& value);

// Writes `value` in decimal, '-' before a negative one, into `out` (room for kMostBytes;
// no terminator): the count of bytes written.
int write(std::int64_t value, char out[kMostBytes]);

} // namespace Decimal
