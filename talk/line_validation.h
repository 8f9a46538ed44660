#pragma once
// Validation of a typed line: notes a question, normalizes the line in place, rejects
// lines that are not usable Japanese text.

// The results of validateLine.
inline constexpr int kLineQuestion = 1;
inline constexpr int kLineStatement = 0;
inline constexpr int kLineNoWordPair = -1;
inline constexpr int kLineTripleRepeat = -2;
inline constexpr int kLineOverlongRun = -4;

// `line` is a writable NUL-terminated buffer whose bytes after the text are zero.
int validateLine(char* line);
int normalizeLine(char* line);
int noTripleRepeat(const char* line);
int noOverlongRun(const char* line);
