// The clock through the C library (time, localtime_r), which libfaketime can freeze.

#include <ctime>

#include "platform/clock.h"

namespace {

class SystemClock final : public Clock {
public:
  std::uint32_t nowSeconds() override {
    const std::time_t now = std::time(nullptr);
    return now < 0 ? 0 : static_cast<std::uint32_t>(now);
  }
  int localHour() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_hour;
  }
};

} // namespace

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}
