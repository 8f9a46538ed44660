#include "talk/screen.h"

#include <cstdio>

#include "talk/line_limit.h"
#include "talk/screen_texts.h"
#include "text/sjis_character.h"
#include "text/sjis_text.h"

namespace {

// The fixed rows: the title between two rules, the help text, then the persona's and
// the user's labels, each between two rules, above their reply and input rows.
constexpr int kTitleRow = 2;
constexpr int kHelpRow = 4;
constexpr int kPersonaLabelRow = kReplyRow - 2;
constexpr int kUserLabelRow = kInputRow - 2;
// The title's 20 columns stand in the middle of the row.
constexpr int kTitleColumn = 31;

constexpr char kSeparator[] =
    "--------------------------------------------------------------------------------";
constexpr char kBlankRow[] =
    "                                                                                ";
static_assert(sizeof kSeparator == kScreenColumns + 1 && sizeof kBlankRow == kScreenColumns + 1);

void printLabel(Console& console, const ScreenState& screen, int row, const char* name) {
  char label[64];
  std::snprintf(label, sizeof label, "［ %s ］", name);
  printAt(console, screen, 1, row, label);
}

bool screenFits(ScreenSize size) {
  return size.columns >= kScreenColumns && size.rows >= kScreenRows;
}

// Whether text goes to fixed places on a screen (else one transcript line each). Once
// the screen was left, what is still shown is written as the transcript writes it.
bool screenStands(Console& console, const ScreenState& screen) {
  return console.drawsScreen() && !screen.left;
}

// The notice's way out: the window cleared, the farewell to come written from its top.
void leaveScreen(Console& console, ScreenState& screen) {
  console.clearScreen();
  console.placeCursor(1, 1);
  screen.left = true;
}

// While the window is too small, the notice stands and every key typed is dropped, never
// to be replayed, but Enter, which ends the conversation (false then). Where no resize
// can come (the console says so), or once the terminal has hung up, the screen is drawn
// as it fits.
bool awaitRoomForScreen(Console& console, ScreenState& screen) {
  for (;;) {
    const ScreenSize size = console.screenSize();
    if (screenFits(size)) return true;
    drawSmallWindowNotice(console, screen, size);
    if (!console.waitsForResize()) return true;
    int key = 0;
    do {
      key = console.readKey();
    } while (key != kScreenLost && key != kKeyEnter && key != kEndOfInput);
    if (key == kEndOfInput) return true;
    if (key == kKeyEnter) {
      leaveScreen(console, screen);
      return false;
    }
  }
}

void drawFixedRows(Console& console, const ScreenState& screen) {
  console.clearScreen();
  printAt(console, screen, 1, kTitleRow - 1, kSeparator);
  printAt(console, screen, kTitleColumn, kTitleRow, kTitle);
  printAt(console, screen, 1, kTitleRow + 1, kSeparator);
  char help[512];
  // The editor's limit, in bytes and in double-byte characters.
  std::snprintf(help, sizeof help, kHelpFormat, kLineLimit, kLineLimit / 2);
  printAt(console, screen, 1, kHelpRow, help);
  printAt(console, screen, 1, kPersonaLabelRow - 1, kSeparator);
  printLabel(console, screen, kPersonaLabelRow, kPersonaName);
  printAt(console, screen, 1, kPersonaLabelRow + 1, kSeparator);
  printAt(console, screen, 1, kUserLabelRow - 1, kSeparator);
  printLabel(console, screen, kUserLabelRow, kUserName);
  printAt(console, screen, 1, kUserLabelRow + 1, kSeparator);
}

void writeSpeaker(Console& console, const char* name) {
  console.writeText(name);
  console.writeText(": ");
}

bool isDoubleByteAt(const char* text, int at, int count) {
  return SjisText::characterLength(text, at, count) == 2;
}

// A line may end before a space, or between two double-byte characters.
bool mayBreakAt(const char* text, int at, int previous, int count) {
  return at == count || text[at] == ' ' ||
         (isDoubleByteAt(text, previous, count) && isDoubleByteAt(text, at, count));
}

// Writes `text` in lines of at most `width` columns (a Shift-JIS byte is one column)
// from `row` on, never below `lastRow`; returns the row after the last one written.
int printWrapped(Console& console, const ScreenState& screen, const char* text, int width, int row,
                int lastRow) {
  const int count = SjisText::length(text);
  int start = 0;
  while (row <= lastRow) {
    while (start < count && text[start] == ' ') ++start;
    if (start == count) break;
    int end = -1;
    int lastWhole = -1;
    for (int at = start; at < count;) {
      const int next = at + SjisText::characterLength(text, at, count);
      if (next - start > width) break;
      lastWhole = next;
      if (mayBreakAt(text, next, at, count)) end = next;
      at = next;
    }
    if (end < 0) end = lastWhole;
    if (end < 0) break; // not even one character fits
    char piece[kScreenColumns + 1];
    int length = 0;
    for (int at = start; at < end && length < kScreenColumns; ++at) piece[length++] = text[at];
    piece[length] = '\0';
    printAt(console, screen, 1, row, piece);
    ++row;
    start = end;
  }
  return row;
}

} // namespace

void printAt(Console& console, const ScreenState& screen, int column, int row, const char* text) {
  if (screenStands(console, screen)) console.placeCursor(row, column);
  console.writeText(text);
}

bool drawScreen(Console& console, ScreenState& screen) {
  screen.left = false; // a screen of its own
  if (!console.drawsScreen()) return true;
  if (!awaitRoomForScreen(console, screen)) return false;
  drawFixedRows(console, screen);
  return true;
}

// A reply may come from the learning files: no byte of it may move the cursor or
// steer the terminal, so every control byte is shown as a mark.
void showReply(Console& console, ScreenState& screen, const char* text) {
  int count = 0;
  for (; text[count] != '\0' && count < kScreenColumns; ++count) {
    const auto byte = static_cast<unsigned char>(text[count]);
    screen.replyShown[count] = SjisText::isControlByte(byte) ? kHiddenByteMark : text[count];
  }
  screen.replyShown[count] = '\0';
  if (!screenStands(console, screen)) {
    writeSpeaker(console, kPersonaName);
    console.writeText(screen.replyShown);
    console.writeText("\n");
    return;
  }
  printAt(console, screen, 1, kReplyRow, kBlankRow);
  printAt(console, screen, 1, kReplyRow, screen.replyShown);
}

void prepareInputRow(Console& console, const ScreenState& screen) {
  if (!screenStands(console, screen)) return;
  printAt(console, screen, 1, kInputRow, kBlankRow);
  console.placeCursor(kInputRow, 1);
}

bool redrawScreen(Console& console, ScreenState& screen, const char* line, int count) {
  if (!screenStands(console, screen)) return !screen.left;
  if (!awaitRoomForScreen(console, screen)) return false;
  drawFixedRows(console, screen);
  printAt(console, screen, 1, kReplyRow, screen.replyShown);
  prepareInputRow(console, screen);
  console.writeText(line, count);
  return true;
}

void drawSmallWindowNotice(Console& console, const ScreenState& screen, ScreenSize size) {
  console.clearScreen();
  // The last column stays free: a terminal that wraps there would push the rows up.
  const int width = (size.columns < kScreenColumns ? size.columns : kScreenColumns) - 1;
  char japanese[128];
  std::snprintf(japanese, sizeof japanese, kSmallWindowFormat, kScreenColumns, kScreenRows,
                size.columns, size.rows);
  char english[128];
  std::snprintf(english, sizeof english, kSmallWindowEnglishFormat, kScreenColumns, kScreenRows,
                size.columns, size.rows);
  int row = printWrapped(console, screen, japanese, width, 1, size.rows);
  row = printWrapped(console, screen, english, width, row, size.rows);
  row = printWrapped(console, screen, kSmallWindowLeave, width, row, size.rows);
  printWrapped(console, screen, kSmallWindowLeaveEnglish, width, row, size.rows);
}

void noteLineRead(Console& console, const ScreenState& screen, const char* line, int count) {
  if (screenStands(console, screen)) return;
  writeSpeaker(console, kUserName);
  console.writeText(line, count);
  console.writeText("\n");
}
