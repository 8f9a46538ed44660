#pragma once
// The one state of a run of talk, and the services it runs on.

#include <cstdint>

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "learning/word_index.h"

class Clock;
class Console;

inline constexpr int kLineBufferSize = 136;
inline constexpr int kLineLimit = 68;
inline constexpr int kKeywordSize = 30;
inline constexpr int kWordSlotCount = kMaxCandidates;
inline constexpr int kWordSlotSize = kWordFieldSize;
// The lengths of a candidate word, and so of a keyword, in bytes.
inline constexpr int kShortestKeyword = 3;
inline constexpr int kLongestKeyword = 19;
static_assert(kLongestKeyword < kWordSlotSize && kLongestKeyword < kKeywordSize);

// What talk talks through besides its files: the terminal and the clock. The files are
// reached through ConversationState::files alone.
struct Services {
  Console& console;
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
