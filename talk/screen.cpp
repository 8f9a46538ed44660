#include "talk/screen.h"

#include <cstdio>

#include "platform/console.h"
#include "talk/screen_texts.h"

namespace {

constexpr char kSeparator[] =
    "--------------------------------------------------------------------------------";
constexpr char kBlankRow[] =
    "                                                                                ";
static_assert(sizeof kSeparator == kScreenColumns + 1 && sizeof kBlankRow == kScreenColumns + 1);

void moveCursor(Console& console, int column, int row) {
  char sequence[24];
  std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  console.writeControl(sequence);
}

void printLabel(Console& console, int row, const char* name) {
  char label[64];
  std::snprintf(label, sizeof label, "［ %s ］", name);
  printAt(console, 1, row, label);
}

} // namespace

void printAt(Console& console, int column, int row, const char* text) {
  moveCursor(console, column, row);
  console.writeText(text);
}

void drawScreen(Console& console) {
  console.writeControl("\x1b[2J");
  printAt(console, 1, 1, kSeparator);
  printAt(console, 31, 2, kTitle);
  printAt(console, 1, 3, kSeparator);
  char help[512];
  std::snprintf(help, sizeof help, kHelpFormat, 68, 34);
  printAt(console, 1, 4, help);
  printAt(console, 1, 13, kSeparator);
  printLabel(console, 14, kPersonaName);
  printAt(console, 1, 15, kSeparator);
  printAt(console, 1, 18, kSeparator);
  printLabel(console, 19, kUserName);
  printAt(console, 1, 20, kSeparator);
}

// A reply may come from the learning files: no byte of it may move the cursor or
// steer the terminal, so every control byte is shown as a mark.
void showReply(Console& console, const char* text) {
  printAt(console, 1, kReplyRow, kBlankRow);
  char shown[kScreenColumns + 1];
  int count = 0;
  for (; text[count] != '\0' && count < kScreenColumns; ++count) {
    const auto byte = static_cast<unsigned char>(text[count]);
    shown[count] = byte < 0x20 || byte == 0x7F ? kHiddenByteMark : text[count];
  }
  shown[count] = '\0';
  printAt(console, 1, kReplyRow, shown);
}

void prepareInputRow(Console& console) {
  printAt(console, 1, kInputRow, kBlankRow);
  moveCursor(console, 1, kInputRow);
}
