#pragma once
// The clock, read through the C library so that a test can freeze it (libfaketime).

#include <cstdint>

class Clock {
public:
  // The current calendar time in whole seconds.
  virtual std::uint32_t nowSeconds() = 0;
  // The hour (0 to 23) of the current local time.
  virtual int localHour() = 0;

protected:
  ~Clock() = default;
};

Clock& systemClock();
