// The terminal control sequences of the screen: ECMA-48's ED (erase in display) and CUP
// (cursor position), which every terminal talk runs in understands.

#include "platform/console.h"

#include <cstdio>

void Console::clearScreen() { writeControl("\x1b[2J"); }

void Console::placeCursor(int row, int column) {
  char sequence[24];
  std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  writeControl(sequence);
}
