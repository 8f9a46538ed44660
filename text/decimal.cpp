#include "text/decimal.h"

#include "text/byte_class.h"

namespace Decimal {

int read(const char* text, int length, std::int64_t limit, std::int64_t& value) {
  value = 0;
  int i = 0;
  while (i < length && ByteClass::isAsciiDigit(text[i])) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) return 0;
    ++i;
  }
  return i;
}

int write(std::int64_t value, char out[kMostBytes]) {
  char reversed[kMostBytes];
  int count = 0;
  const bool negative = value < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value)
                                     : static_cast<std::uint64_t>(value);
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int at = 0;
  if (negative) out[at++] = '-';
  while (count > 0) out[at++] = reversed[--count];
  return at;
}

} // namespace Decimal
