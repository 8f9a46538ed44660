#pragma once
// Validation of a typed line: notes a question, normalizes the line in place, rejects
// lines that are not usable Japanese text.

// The results of validateLine.
inline constexpr int kLineQuestion = 1;
inline constexpr int kLineStatement = 0;
inline constexpr int kLineNoWordPair = -1;
inline constexpr int kLineTripleRepeat = -2;
inline constexpr int kLineOverlongRun = -4;

// What normalization does with a character.
enum class CharacterClass {
  word,      // kana, kanji and every code above them, ー ― ～: kept, and counts towards
             // the run of word characters
  kept,      // ASCII and full-width letters and digits: kept, but ends the run
  separator, // anything else: becomes one space and ends the run
};

// The class of the character that starts at `position` of a NUL-terminated text, with its
// size: 2 for a lead byte and a trail byte, else 1 (a lead byte before the NUL counts
// alone).
CharacterClass classifyCharacter(const char* text, int position, int& size);

// `line` is a writable NUL-terminated buffer whose bytes after the text are zero.
int validateLine(char* line);
int normalizeLine(char* line);
int noTripleRepeat(const char* line);
int noOverlongRun(const char* line);
