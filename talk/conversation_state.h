#pragma once
// The one state of a run of talk, and the services it runs on.

#include <cstdint>

#include "learning/learning_files.h"
#include "learning/record_formats.h"

class Clock;
class Console;

inline constexpr int kLineBufferSize = 136;
inline constexpr int kLineLimit = 68;
inline constexpr int kKeywordSize = 30;
inline constexpr int kWordSlotCount = 10;
inline constexpr int kWordSlotSize = 22;

// What talk talks through: the terminal, the files and the clock.
struct Services {
  Console& console;
  FileSystem& fileSystem;
  Clock& clock;
};

struct ConversationState {
  char lineBuffer[kLineBufferSize];
  char keyword[kKeywordSize];
  char wordSlots[kWordSlotCount][kWordSlotSize];
  std::int16_t fallbackCount;
  std::uint16_t newWordCount;
  LearningFiles files;
  char exclusionText[kExclusionBufferSize];
  bool swapPronouns;
};
