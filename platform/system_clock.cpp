// The clock through the C library (time, localtime_r), which libfaketime can freeze.

#include <ctime>

#include "platform/clock.h"

namespace {

class SystemClock final : public Clock {
public:
  std::uint32_t nowSeconds() override {
    const std::time_t now = std::time(nullptr);
    // A failed time() gives -1, which becomes 0 here instead of wrapping to 4294967295.
    return now < 0 ? 0 : static_cast<std::uint32_t>(now);
  }
  int localHour() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // A time that cannot be converted reads as hour 0, the same value as midnight.
    if (localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_hour;
  }
  LocalTime localTime() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return LocalTime{1970, 1, 1, 0, 0, 0};
    // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes 2024, month
    // 1.
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec};
  }
};

} // namespace

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}
