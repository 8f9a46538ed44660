#pragma once
// The console as the programs see it: Shift-JIS bytes in, Shift-JIS bytes out.
// Whatever the terminal speaks is converted at this boundary (posix_console.cpp).

#include "text/sjis_text.h"

// readKey's answers for the key bytes that are no text, as every console gives them
// whatever the terminal sends: its erase character arrives as Backspace, a line from a
// pipe ends in Enter.
inline constexpr int kKeyBackspace = 0x08;
inline constexpr int kKeyRedraw = 0x0C; // Ctrl-L: the screen drawn again
inline constexpr int kKeyEnter = 0x0D;
inline constexpr int kKeyEscape = 0x1B; // ESC alone: text, whatever key sequence it began

inline constexpr int kEndOfInput = -1;
// readKey's answer when the terminal may have lost what it showed (its window was
// resized, or the program was continued after a stop): the screen is to be drawn again.
inline constexpr int kScreenLost = -2;

// readKey's answers for the keys of a terminal that are no text (only when the keys come
// from a terminal): its cursor and editing keys, and its kill-line and erase-word
// characters. Every one lies above the byte range.
inline constexpr int kKeyLeft = 0x100;
inline constexpr int kKeyRight = 0x101;
inline constexpr int kKeyUp = 0x102;
inline constexpr int kKeyDown = 0x103;
inline constexpr int kKeyHome = 0x104;
inline constexpr int kKeyEnd = 0x105;
inline constexpr int kKeyDelete = 0x106;
inline constexpr int kKeyWordLeft = 0x107;  // Ctrl-Left
inline constexpr int kKeyWordRight = 0x108; // Ctrl-Right
inline constexpr int kKeyKillLine = 0x109;  // the terminal's VKILL
inline constexpr int kKeyEraseWord = 0x10A; // the terminal's VWERASE

// The terminal's window, in columns and rows.
struct ScreenSize {
  int columns; // across
  int rows;    // down
};

// The one-column mark that stands for a byte the terminal must not receive.
inline constexpr char kHiddenByteMark = '?';

class Console {
public:
  // The next key byte (0 to 255) or key (kKeyLeft and the rest), waiting for it;
  // kEndOfInput once the input has ended (a closed pipe, a hung-up terminal), and on
  // every call after that; or kScreenLost, between two keys, neither of them lost or
  // repeated.
  virtual int readKey() = 0;

  // Shift-JIS text, written at once (unbuffered). A line feed goes out as CR LF and a
  // backspace as it is; every other control byte (ESC and 0x7F among them) is shown as
  // a visible one-column mark, so text can never steer the terminal.
  virtual void writeText(const char* bytes, int count) = 0;
  void writeText(const char* text) { writeText(text, SjisText::length(text)); }

  // The whole screen cleared.
  void clearScreen();
  // The cursor put at `row` and `column`, both counted from 1.
  void placeCursor(int row, int column);

  // Whether the screen is a terminal. When it is not (a file, a pipe), control
  // sequences go nowhere and the program writes a plain transcript instead.
  virtual bool drawsScreen() { return true; }
  // The window's size; 80x24 when the terminal does not tell.
  virtual ScreenSize screenSize() { return {80, 24}; }
  // Whether a window too small is worth waiting for: readKey reports kScreenLost when
  // it may have changed (resized, continued). False without a terminal, and when the keys
  // do not come from the terminal (they do not wait for the window).
  virtual bool waitsForResize() { return false; }

protected:
  ~Console() = default;

  // A terminal control sequence, sent exactly as given; only this class makes them.
  virtual void writeControl(const char* sequence) = 0;
};
