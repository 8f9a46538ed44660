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

// What the screen keeps between draws, in the state of the run.
struct ScreenState {
  char replyShown[kScreenColumns + 1] = {}; // the reply row's text now, for a redraw
  bool left = false; // Enter in the small window's notice ended the conversation: the
                     // screen is not drawn again (drawScreen starts a screen afresh)
};

// `text` at `row` and `column`; where the cursor is when nothing is drawn (a transcript,
// or the screen left, below).
void printAt(Console& console, const ScreenState& screen, int column, int row, const char* text);
// The fixed rows; true when they stand (or the screen is a transcript). While the window
// is smaller than 80x23, a notice that says so stands instead, until the window is large
// enough; every key typed meanwhile is dropped but Enter, which ends the conversation:
// false then, the window cleared, and the screen left: showReply and printAt write as the
// transcript does from then on, since the screen cannot be drawn. When the keys come from
// a pipe or a file, the notice is shown once and the rows are drawn after it.
bool drawScreen(Console& console, ScreenState& screen);
// Blanks the reply row and shows `text` there.
void showReply(Console& console, ScreenState& screen, const char* text);
// Blanks the input row and puts the cursor at its first column.
void prepareInputRow(Console& console, const ScreenState& screen);

// The whole screen again: the fixed rows, the reply row's text, and the `count` bytes
// of `line` typed so far on the input row with the cursor after them. False when Enter
// in the small window's notice left the screen instead, as drawScreen does.
bool redrawScreen(Console& console, ScreenState& screen, const char* line, int count);
// The notice of too small a window, in Japanese and English, with the size needed and
// the size now, then how to leave, in lines that fit the window.
void drawSmallWindowNotice(Console& console, const ScreenState& screen, ScreenSize size);
// A line read, in the transcript (only when the screen is not a terminal).
void noteLineRead(Console& console, const ScreenState& screen, const char* line, int count);
