#pragma once
// The fixed screen of talk: drawn once; afterwards only the reply row (16) and the
// input row (21) change.

class Console;

inline constexpr int kReplyRow = 16;
inline constexpr int kInputRow = 21;
inline constexpr int kFinalRow = 23;
inline constexpr int kScreenColumns = 80;

void printAt(Console& console, int column, int row, const char* text);
void drawScreen(Console& console);
// Blanks the reply row and shows `text` there.
void showReply(Console& console, const char* text);
// Blanks the input row and puts the cursor at its first column.
void prepareInputRow(Console& console);
