#include "text/decimal.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// The digits at the start only, up to the limit; a number past it reads as none at all,
// so that no caller takes its first digits for the number.
TEST(Decimal, ReadsTheDigitsThatBeginTheTextUpToTheLimit) {
  struct Case {
    const char* text;
    int length;
    std::int64_t limit;
    int digits;
    std::int64_t value; // when digits > 0
  };
  const Case cases[] = {
      {"0", 1, 10, 1, 0},
      {"42 rest", 7, 100, 2, 42},
      {"42", 1, 100, 1, 4}, // the length bounds the read
      {"100", 3, 100, 3, 100},
      {"101", 3, 100, 0, 0},
      {"x1", 2, 100, 0, 0},
      {"", 0, 100, 0, 0},
      {"-1", 2, 100, 0, 0},
      {"2147483647", 10, INT32_MAX, 10, INT32_MAX},
      {"2147483648", 10, INT32_MAX, 0, 0},
      {"99999999999999999999", 20, INT32_MAX, 0, 0}, // stops before it could overflow
      {"007", 3, 10, 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::int64_t value = -1;
    EXPECT_EQ(Decimal::read(c.text, c.length, c.limit, value), c.digits);
    if (c.digits > 0) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(Decimal, WritesEveryInt64) {
  const std::int64_t values[] = {0, 7, 10, -1, -40000, 40000, INT64_MAX, INT64_MIN};
  for (const std::int64_t value : values) {
    char out[Decimal::kMostBytes];
    const int count = Decimal::write(value, out);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(count)), std::to_string(value));
  }
}

} // namespace
