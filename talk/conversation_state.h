#pragma once
// The one state of a run of talk, and the services it runs on.

#include <cstdint>

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "learning/word_index.h"
#include "talk/line_editor.h"
#include "talk/screen.h"

class Clock;
class Console;

// Room for a line and its NUL, and for a recalled sentence as the speech conversion
// grows it (speech_conversion.h).
inline constexpr int kLineBufferSize = 136;
// A line is stored as one sentence record.
static_assert(kLineLimit <= kSentenceRecordSize);
inline constexpr int kKeywordSize = 30;
inline constexpr int kWordSlotCount = kMaxCandidates;
inline constexpr int kWordSlotSize = kWordFieldSize;
// The lengths of a candidate word, and so of a keyword, in bytes.
inline constexpr int kShortestKeyword = 3;
inline constexpr int kLongestKeyword = 19;
static_assert(kLongestKeyword < kWordSlotSize && kLongestKeyword < kKeywordSize);

// What talk talks through besides its files: the terminal, the clock and, on request,
// the segmentation of what is typed. The files are reached through
// ConversationState::files alone.
struct Services {
  Console& console; // the terminal, or a transcript
  Clock& clock; // the hour of the greeting and every random draw
  TypedLineFilter* typedLineFilter = nullptr; // talk --segment's word segmentation, or none
};

struct ConversationState {
  char lineBuffer[kLineBufferSize];              // the user's line, then her recalled reply
  char keyword[kKeywordSize];                    // the word of the line she answers about
  char wordSlots[kWordSlotCount][kWordSlotSize]; // the line's candidate words, in order
  std::int16_t fallbackCount;                    // rows of fallbackReplies to draw from
  std::uint16_t newWordCount;                    // words learned this run, for the farewell
  LearningFiles files;                           // her memory, open and locked for the run
  char exclusionText[kExclusionBufferSize];      // JYOGAI.TNG: words never taken as keywords
  bool swapPronouns;                             // 私/あなた swapped in recalls (no /S given)
  ScreenState screen;                            // the reply row shown; the screen left
  LineHistory history;                           // the lines read, for Up and Down
};
