#pragma once
// A Clock for tests that says what it is told.

#include "platform/clock.h"

class FixedClock : public Clock {
public:
  std::uint32_t seconds = 0;
  int hour = 12;
  std::uint32_t nowSeconds() override { return seconds; }
  LocalTime local{2026, 12, 20, 19, 30, 0};
  int localHour() override { return hour; }
  LocalTime localTime() override { return local; }
};

// Names the backups of the pairs a test replaces; read, never set.
inline FixedClock backupClock;
