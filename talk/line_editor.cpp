// The line editor. With the cursor at the end of the line every key byte does what the
// byte rules of the line say (header); the keys a terminal sends besides (kKeyLeft and
// the rest) move the cursor within the line, edit there, and bring back earlier lines.
//
// Invariants:
//  1. buffer[count] is NUL and count <= limit, after every key;
//  2. the cursor stands at count or where a character starts, reading the line from its
//     start (a lead and a trail byte are one character, every other byte one of its own);
//  3. the input row shows the line's bytes, one column each, from where the line began,
//     with the terminal's cursor at the editor's, after every key.
// An edit changes the line alone; refreshRow, once per key, brings the row to it and
// asserts the three: typing at the end echoes the byte typed, Backspace there "\b \b"
// per column erased, a move steps over the row, and any other change writes the whole
// line again from its start.

#include "talk/line_editor.h"

#include <cassert>

#include "platform/console.h"
#include "talk/screen.h"
#include "text/byte_class.h"
#include "text/sjis_character.h"
#include "text/sjis_text.h"

namespace {

// Control bytes the editor drops: all below 0x20 but backspace, Enter and ESC.
constexpr bool isIgnoredControlKey(int key) {
  return key < 0x20 && key != kKeyBackspace && key != kKeyEnter && key != kKeyEscape;
}

constexpr bool isByte(int key) { return key >= 0 && key <= 0xFF; }

// The line being edited, and what the input row shows of it.
struct EditedLine {
  ScreenState& screen;  // the screen it is edited on, for a redraw
  LineHistory& history; // the lines read before it, for Up and Down
  char* bytes;          // the caller's buffer, limit + 1 bytes
  int limit;            // the most bytes it may hold
  int count = 0;        // bytes in it; bytes[count] is NUL
  int cursor = 0;       // where the next byte goes (invariant 2)
  int shown = 0;        // the columns of the input row that show it
  int rowCursor = 0;    // the terminal's cursor on the row, as a column from the line's start
  bool rewrite = false; // changed elsewhere than at the end: the row is written again whole
  int recalled = 0;     // 0: the line typed; n: the nth newest line of the history
  char draft[kLineLimit + 1] = {}; // the line typed, kept while a recalled one is shown
  int draftCount = 0;              // its bytes
  bool left = false;               // Enter in the small window's notice ended the conversation
};

// nextKey's answer, from then on, once the screen was left: the line is dropped, and
// the conversation ends as on an empty line.
constexpr int kScreenLeft = -3;
static_assert(kScreenLeft != kEndOfInput && kScreenLeft != kScreenLost);

// A transcript shows the line once it is read, not the keys that made it.
void echo(Console& console, const char* bytes, int count) {
  if (console.drawsScreen() && count > 0) console.writeText(bytes, count);
}

void stepBack(Console& console, int columns) {
  static constexpr char kBackspaces[] = "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b";
  for (; columns > 0; columns -= 16) echo(console, kBackspaces, columns < 16 ? columns : 16);
}

// ---- Characters, read from the line's start -----------------------------------------

int characterLengthAt(const EditedLine& line, int at) {
  return SjisText::characterLength(line.bytes, at, line.count);
}

// Where the character before `at` starts (`at` a character's start or the end).
int previousStart(const EditedLine& line, int at) {
  int start = 0;
  for (int next = 0; next < at; next += characterLengthAt(line, next)) start = next;
  return start;
}

int nextStart(const EditedLine& line, int at) {
  return at < line.count ? at + characterLengthAt(line, at) : at;
}

// The first character start at or after `at` (invariant 2 after a change).
int startAtOrAfter(const EditedLine& line, int at) {
  int start = 0;
  while (start < at && start < line.count) start += characterLengthAt(line, start);
  return start;
}

bool isSpaceAt(const EditedLine& line, int at) {
  if (line.bytes[at] == ' ') return true;
  return SjisText::isFullWidthSpaceAt(line.bytes, at, line.count);
}

// The start of the word before `at`: back over spaces, then back to the next space.
int wordStartBefore(const EditedLine& line, int at) {
  while (at > 0 && isSpaceAt(line, previousStart(line, at))) at = previousStart(line, at);
  while (at > 0 && !isSpaceAt(line, previousStart(line, at))) at = previousStart(line, at);
  return at;
}

// The end of the word after `at`: over spaces, then to the next space.
int wordEndAfter(const EditedLine& line, int at) {
  while (at < line.count && isSpaceAt(line, at)) at = nextStart(line, at);
  while (at < line.count && !isSpaceAt(line, at)) at = nextStart(line, at);
  return at;
}

// ---- The input row ------------------------------------------------------------------

// The terminal's cursor moved over the row to the line's cursor.
void stepToCursor(Console& console, EditedLine& line) {
  if (line.cursor < line.rowCursor) stepBack(console, line.rowCursor - line.cursor);
  if (line.cursor > line.rowCursor) {
    echo(console, line.bytes + line.rowCursor, line.cursor - line.rowCursor);
  }
  line.rowCursor = line.cursor;
}

// The row brought to the line, after a key's edit (invariant 3).
void refreshRow(Console& console, EditedLine& line) {
  if (line.rewrite) {
    stepBack(console, line.rowCursor);
    echo(console, line.bytes, line.count);
    static constexpr char kBlanks[] = "                ";
    for (int left = line.shown - line.count; left > 0; left -= 16) {
      echo(console, kBlanks, left < 16 ? left : 16);
    }
    stepBack(console, line.shown > line.count ? line.shown - line.count : 0);
    line.rowCursor = line.count;
    line.rewrite = false;
  } else if (line.count != line.shown) {
    // Typed or erased at the end, the row's cursor there: the byte typed, or "\b \b"
    // per column erased.
    assert(line.rowCursor == line.shown);
    if (line.count > line.shown) echo(console, line.bytes + line.shown, line.count - line.shown);
    for (int column = line.shown; column > line.count; --column) echo(console, "\b \b", 3);
    line.rowCursor = line.count;
  }
  line.shown = line.count;
  stepToCursor(console, line);
  assert(line.count <= line.limit && line.bytes[line.count] == '\0');             // 1
  assert(line.cursor == startAtOrAfter(line, line.cursor));                       // 2
  assert(line.shown == line.count && line.rowCursor == line.cursor);              // 3
}

// The whole screen again, the cursor where it stands in the line; or the screen left.
void redrawWithLine(Console& console, EditedLine& line) {
  if (!redrawScreen(console, line.screen, line.bytes, line.count)) {
    line.left = true;
    return;
  }
  line.shown = line.rowCursor = line.count;
  refreshRow(console, line);
}

// The next key, with the screen drawn again whenever the terminal lost it; the line
// stays as it is. kScreenLeft, on every call, once the screen was left.
int nextKey(Console& console, EditedLine& line) {
  for (;;) {
    if (line.left) return kScreenLeft;
    const int key = console.readKey();
    if (key != kScreenLost) return key;
    redrawWithLine(console, line);
  }
}

// ---- Editing --------------------------------------------------------------------------

void removeBytes(EditedLine& line, int from, int to) {
  for (int i = to; i <= line.count; ++i) line.bytes[from + i - to] = line.bytes[i];
  line.count -= to - from;
}

// The line changed elsewhere than at its end; the cursor goes to the character start at
// or after `to`.
void changedWithin(EditedLine& line, int to) {
  line.rewrite = true;
  line.cursor = startAtOrAfter(line, to);
}

void eraseBetween(EditedLine& line, int from, int to) {
  if (from >= to) return;
  removeBytes(line, from, to);
  changedWithin(line, from);
}

// Backspace at the end of the line: the last character by the classes of its last two
// bytes.
void eraseLastCharacter(EditedLine& line) {
  if (line.count == 0) return;
  if (line.count >= 2 && ByteClass::isSjisLead(line.bytes[line.count - 2]) &&
      ByteClass::isSjisTrail(line.bytes[line.count - 1])) {
    --line.count;
  }
  --line.count;
  line.bytes[line.count] = '\0';
  line.cursor = line.count;
}

void appendByte(EditedLine& line, int key) {
  line.bytes[line.count++] = static_cast<char>(key);
  line.bytes[line.count] = '\0';
  line.cursor = line.count;
}

void insertBytes(EditedLine& line, const char* bytes, int count) {
  for (int i = line.count; i >= line.cursor; --i) line.bytes[i + count] = line.bytes[i];
  for (int i = 0; i < count; ++i) line.bytes[line.cursor + i] = bytes[i];
  line.count += count;
  changedWithin(line, line.cursor + count);
}

// A key byte before the cursor's character. A lead byte waits for its trail byte: the
// character goes in whole or not at all; a key after it that is no trail byte is
// handed back (the result) to be taken on its own. 0: nothing handed back.
int insertKeyByte(Console& console, EditedLine& line, int key) {
  if (!ByteClass::isSjisLead(static_cast<unsigned char>(key))) {
    if (!isIgnoredControlKey(key) && line.count < line.limit) {
      const char byte = static_cast<char>(key);
      insertBytes(line, &byte, 1);
    }
    return 0;
  }
  const int trail = nextKey(console, line);
  if (!isByte(trail) || !ByteClass::isSjisTrail(static_cast<unsigned char>(trail))) return trail;
  if (line.count + 2 <= line.limit) {
    const char pair[2] = {static_cast<char>(key), static_cast<char>(trail)};
    insertBytes(line, pair, 2);
  }
  return 0;
}

// ---- History --------------------------------------------------------------------------

void remember(LineHistory& history, const char* bytes, int count) {
  if (count == 0) return;
  const int newest = (history.next + kHistoryLines - 1) % kHistoryLines;
  if (history.stored > 0 && history.counts[newest] == count) {
    // the same line again is one step of Up
    if (SjisText::sameBytes(history.lines[newest], bytes, count)) return;
  }
  const int kept = count < kLineLimit ? count : kLineLimit;
  for (int i = 0; i < kept; ++i) history.lines[history.next][i] = bytes[i];
  history.lines[history.next][kept] = '\0';
  history.counts[history.next] = kept;
  history.next = (history.next + 1) % kHistoryLines;
  if (history.stored < kHistoryLines) ++history.stored;
}

// The line shown becomes `bytes`, cut to the limit after its last whole character; the
// cursor at its end.
void replaceLine(EditedLine& line, const char* bytes, int count) {
  int kept = 0;
  while (kept < count) {
    const int length = SjisText::characterLength(bytes, kept, count);
    if (kept + length > line.limit) break;
    kept += length;
  }
  for (int i = 0; i < kept; ++i) line.bytes[i] = bytes[i];
  line.bytes[kept] = '\0';
  line.count = kept;
  changedWithin(line, kept);
}

// Up (older, `step` 1) and Down (newer, -1); Down past the newest gives the line typed.
void recall(EditedLine& line, int step) {
  const LineHistory& history = line.history;
  const int to = line.recalled + step;
  if (to < 0 || to > history.stored) return;
  if (line.recalled == 0) {
    line.draftCount = line.count < kLineLimit ? line.count : kLineLimit;
    for (int i = 0; i < line.draftCount; ++i) line.draft[i] = line.bytes[i];
  }
  line.recalled = to;
  if (to == 0) {
    replaceLine(line, line.draft, line.draftCount);
    return;
  }
  const int slot = (history.next + kHistoryLines - to) % kHistoryLines;
  replaceLine(line, history.lines[slot], history.counts[slot]);
}

// ---- Keys -------------------------------------------------------------------------------

// A key that is no byte.
void takeEditingKey(EditedLine& line, int key) {
  switch (key) {
  case kKeyLeft: line.cursor = previousStart(line, line.cursor); break;
  case kKeyRight: line.cursor = nextStart(line, line.cursor); break;
  case kKeyHome: line.cursor = 0; break;
  case kKeyEnd: line.cursor = line.count; break;
  case kKeyWordLeft: line.cursor = wordStartBefore(line, line.cursor); break;
  case kKeyWordRight: line.cursor = wordEndAfter(line, line.cursor); break;
  case kKeyDelete: eraseBetween(line, line.cursor, nextStart(line, line.cursor)); break;
  case kKeyKillLine: eraseBetween(line, 0, line.count); break;
  case kKeyEraseWord: eraseBetween(line, wordStartBefore(line, line.cursor), line.cursor); break;
  case kKeyUp: recall(line, 1); break;
  case kKeyDown: recall(line, -1); break;
  default: break; // a key without a use here
  }
}

// A key byte with the cursor at the end of the line.
void takeByteAtEnd(Console& console, EditedLine& line, int key) {
  if (key == kKeyBackspace) {
    eraseLastCharacter(line);
  } else if (ByteClass::isSjisLead(static_cast<unsigned char>(key)) && line.count == line.limit - 1) {
    nextKey(console, line); // the character does not fit: its second byte goes too
  } else if (line.count >= line.limit || isIgnoredControlKey(key)) {
    // dropped without a sound
  } else {
    appendByte(line, key);
  }
}

// A key byte with the cursor within the line; as insertKeyByte.
int takeByteWithin(Console& console, EditedLine& line, int key) {
  if (key == kKeyBackspace) {
    eraseBetween(line, previousStart(line, line.cursor), line.cursor);
    return 0;
  }
  return insertKeyByte(console, line, key);
}

// A lead byte left alone at the end (its trail byte never came) is not part of the line.
int finishLine(char* buffer, int count) {
  if (count >= 1 && ByteClass::isSjisLead(buffer[count - 1]) &&
      (count == 1 || !ByteClass::isSjisLead(buffer[count - 2]))) {
    --count;
  }
  buffer[count] = '\0';
  return count;
}

// The line returned holds `count` bytes: the lead byte Enter dropped goes from the row too,
// erased as Backspace erases at the end.
void dropLead(EditedLine& line, int count) {
  const bool atEnd = line.cursor == line.count;
  line.count = count;
  if (atEnd) {
    line.cursor = count;
  } else {
    changedWithin(line, line.cursor);
  }
}

// The buffer blanked: an empty line.
int clearLine(char* buffer, int limit) {
  for (int i = 0; i <= limit; ++i) buffer[i] = '\0';
  return 0;
}

} // namespace

int editLine(Console& console, ScreenState& screen, LineHistory& history, char* buffer,
             int limit) {
  clearLine(buffer, limit);
  EditedLine line{screen, history, buffer, limit};
  int handedBack = 0;
  for (;;) {
    const int key = handedBack != 0 ? handedBack : nextKey(console, line);
    handedBack = 0;
    if (key == kKeyRedraw) {
      redrawWithLine(console, line); // asked for; the key itself is no part of the line
    } else if (key == kScreenLeft) {
      return clearLine(buffer, limit); // the line typed so far went with the screen
    } else if (key == kKeyEnter || key == kEndOfInput) {
      // The end of the input ends the line as Enter does; the next line is then empty.
      const int count = finishLine(buffer, line.count);
      if (count < line.count) {
        dropLead(line, count);
        refreshRow(console, line);
      }
      remember(history, buffer, count);
      return count;
    } else if (!isByte(key)) {
      takeEditingKey(line, key);
    } else if (line.cursor == line.count) {
      takeByteAtEnd(console, line, key);
    } else {
      handedBack = takeByteWithin(console, line, key);
    }
    refreshRow(console, line);
  }
}

int readLine(Console& console, ScreenState& screen, LineHistory& history, char* buffer,
             TypedLineFilter* filter) {
  for (int i = 0; i < kLineLimit; ++i) buffer[i] = '\0';
  prepareInputRow(console, screen);
  int count = editLine(console, screen, history, buffer, kLineLimit);
  if (count > 0 && filter != nullptr) count = filter->filterLine(buffer, count);
  if (count > 0) noteLineRead(console, screen, buffer, count);
  return count;
}
