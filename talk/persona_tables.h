#pragma once
// The persona's speech tables: the person forms swapped at the start of a recalled
// sentence and the ending rules applied at its end. Each table is closed by an empty
// entry and walked up to it. They are authored grouped by word stem; prepareSpeechTables
// reorders them once at start-up by decreasing length, and they are only read afterwards.

#include <cstdint>

// One ending rule: a sentence that ends in `pattern` ends in `replacement` instead. No
// replacement is longer than its pattern.
struct EndingRule {
  std::int16_t patternLength; // authored as 0, measured at start-up
  const char* pattern; // the ending, Shift-JIS
  const char* replacement; // what it becomes
};

// The empty entry that closes the table.
inline bool isEndRow(const EndingRule& rule) { return rule.pattern[0] == '\0'; }

inline constexpr int kEndingRuleCount = 105;
inline constexpr int kAddresseeFormCount = 48;
inline constexpr int kSpeakerFormCount = 11;

// Each array holds its rows and then the empty end entry.
extern EndingRule endingRules[kEndingRuleCount + 1];
extern const char* addresseeForms[kAddresseeFormCount + 1]; // become 私
extern const char* speakerForms[kSpeakerFormCount + 1];     // become あなた
