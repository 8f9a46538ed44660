#pragma once
// The line editor of the input row: stores, echoes and erases key bytes itself, aware of
// Shift-JIS double-byte characters by the classes of single bytes alone. Ctrl-L, and a
// terminal that lost the screen, have the whole screen drawn again with the line so far.
//
// A terminal's keys besides (platform/console.h) edit within the line: Left, Right, Home,
// End, Ctrl-Left and Ctrl-Right (by word) move the cursor; Delete, and Backspace before
// the end, erase one character; the kill-line key erases the line and the erase-word key
// back to the previous ASCII or full-width space; Up and Down bring back the last 100
// lines read in this run (Down past the newest, the line being typed). A lead byte that
// Enter drops from the end of the line is erased from the row as well. Enter in the
// notice of too small a window (screen.h) ends the line as empty, what was typed dropped.

#include "talk/line_limit.h"

class Console;
struct ScreenState;

inline constexpr int kHistoryLines = 100;

// The lines read in this run, for Up and Down; never written anywhere.
struct LineHistory {
  char lines[kHistoryLines][kLineLimit + 1] = {}; // a ring, each line NUL-ended
  int counts[kHistoryLines] = {};                 // the bytes of each
  int stored = 0;                                 // lines kept, at most kHistoryLines
  int next = 0;                                   // where the next line goes in the ring
};

// Reads one line of at most `limit` bytes into `buffer` (limit + 1 bytes), echoing it on
// `screen`'s input row; a line read goes into `history`. Returns the byte count, 0 to
// limit; the text ends with a NUL at that count.
int editLine(Console& console, ScreenState& screen, LineHistory& history, char* buffer,
             int limit);

// What is done to a line once it is typed, before the transcript shows it (talk
// --segment's word segmentation): the line's new byte count, at most kLineLimit.
class TypedLineFilter {
public:
  virtual int filterLine(char* buffer, int count) = 0;

protected:
  ~TypedLineFilter() = default;
};

// Blanks the input row and reads a line of at most kLineLimit bytes into `buffer`, then
// hands a non-empty one to `filter`, if there is one.
int readLine(Console& console, ScreenState& screen, LineHistory& history, char* buffer,
             TypedLineFilter* filter = nullptr);
