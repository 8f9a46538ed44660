#pragma once
// The clock, read through the C library so that a test can freeze it (libfaketime).

#include <cstdint>

// A moment as the local calendar says it.
struct LocalTime {
  int year;   // 2026
  int month;  // 1 to 12
  int day;    // 1 to 31
  int hour;   // 0 to 23
  int minute; // 0 to 59
  int second; // 0 to 60
};

class Clock {
public:
  // The current calendar time in whole seconds.
  virtual std::uint32_t nowSeconds() = 0;
  // The hour (0 to 23) of the current local time.
  virtual int localHour() = 0;
  // The current local date and time.
  virtual LocalTime localTime() = 0;

protected:
  ~Clock() = default;
};

Clock& systemClock();
