#pragma once
// The fixed screen of talk: drawn once; afterwards only the reply row (16) and the
// input row (21) change, unless the terminal lost the picture and it is drawn again
// from what it shows (redrawScreen).
//
// When the screen is not a terminal, nothing is drawn: each reply and each line read
// becomes one line of a plain transcript, after the name of its speaker.

#include "platform/console.h"

inline constexpr int kReplyRow = 16;
inline constexpr int kInputRow = 21;
inline constexpr int kFinalRow = 23;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 23; // the rows the screen needs

void printAt(Console& console, int column, int row, const char* text);
// The fixed rows. While the window is smaller than 80x23, a notice that says so stands
// instead, and no key is read, until the window is large enough; when the keys come
// from a pipe or a file, the notice is shown once and the rows are drawn after it.
void drawScreen(Console& console);
// Blanks the reply row and shows `text` there.
void showReply(Console& console, const char* text);
// Blanks the input row and puts the cursor at its first column.
void prepareInputRow(Console& console);

// The whole screen again: the fixed rows, the reply row's text, and the `count` bytes
// of `line` typed so far on the input row with the cursor after them.
void redrawScreen(Console& console, const char* line, int count);
// The notice of too small a window, in Japanese and English, with the size needed and
// the size now, in lines that fit the window.
void drawSmallWindowNotice(Console& console, ScreenSize size);
// A line read, in the transcript (only when the screen is not a terminal).
void noteLineRead(Console& console, const char* line, int count);
