#pragma once
// A Clock for tests that moves on by a second whenever it is read: a random draw made at
// another moment, or one draw more or less, changes every later choice, so two runs that
// read it alike drew alike.

#include "platform/clock.h"

class TickingClock : public Clock {
public:
  explicit TickingClock(std::uint32_t first = 0) : seconds(first) {}
  std::uint32_t seconds;
  int reads = 0;
  std::uint32_t nowSeconds() override {
    ++reads;
    return seconds++;
  }
  int localHour() override { return 12; }
  LocalTime localTime() override { return LocalTime{2026, 12, 20, 12, 0, 0}; }
};
