#include "talk/line_editor.h"

#include "platform/console.h"
#include "talk/screen.h"
#include "text/byte_class.h"

namespace {

constexpr int kBackspace = 0x08;
constexpr int kEnter = 0x0D;
constexpr int kEscape = 0x1B;
constexpr int kRedrawKey = 0x0C; // Ctrl-L

// Control bytes the editor drops: all below 0x20 but backspace, Enter and ESC.
constexpr bool isIgnoredControlKey(int key) {
  return key < 0x20 && key != kBackspace && key != kEnter && key != kEscape;
}

// A transcript shows the line once it is read, not the keys that made it.
void echo(Console& console, const char* bytes, int count) {
  if (console.drawsScreen()) console.writeText(bytes, count);
}

void eraseCharacter(Console& console, char* buffer, int& count) {
  if (count == 0) return;
  if (count >= 2 && ByteClass::isSjisLead(buffer[count - 2]) &&
      ByteClass::isSjisTrail(buffer[count - 1])) {
    echo(console, "\b \b", 3);
    --count;
  }
  echo(console, "\b \b", 3);
  --count;
  buffer[count] = '\0';
}

// The next key byte, with the screen drawn again whenever the terminal lost it; the
// line and its count stay as they are.
int nextKey(Console& console, const char* buffer, int count) {
  for (;;) {
    const int key = console.readKey();
    if (key != kScreenLost) return key;
    redrawScreen(console, buffer, count);
  }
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

} // namespace

int editLine(Console& console, char* buffer, int limit) {
  for (int i = 0; i <= limit; ++i) buffer[i] = '\0';
  int count = 0;
  for (;;) {
    const int key = nextKey(console, buffer, count);
    if (key == kRedrawKey) {
      redrawScreen(console, buffer, count); // asked for; the key itself is no part of the line
    } else if (key == kBackspace) {
      eraseCharacter(console, buffer, count);
    } else if (key == kEnter || key == kEndOfInput) {
      // The end of the input ends the line as Enter does; the next line is then empty.
      return finishLine(buffer, count);
    } else if (ByteClass::isSjisLead(static_cast<unsigned char>(key)) && count == limit - 1) {
      nextKey(console, buffer, count); // the character does not fit: its second byte goes too
    } else if (count >= limit || isIgnoredControlKey(key)) {
      // dropped without a sound
    } else {
      const char byte = static_cast<char>(key);
      echo(console, &byte, 1);
      buffer[count++] = byte;
    }
  }
}

int readLine(Console& console, char* buffer, TypedLineFilter* filter) {
  for (int i = 0; i < kLineLimit; ++i) buffer[i] = '\0';
  prepareInputRow(console);
  int count = editLine(console, buffer, kLineLimit);
  if (count > 0 && filter != nullptr) count = filter->filterLine(buffer, count);
  if (count > 0) noteLineRead(console, buffer, count);
  return count;
}
