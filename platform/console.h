#pragma once
// The console as the programs see it: Shift-JIS bytes in, Shift-JIS bytes out.
// Whatever the terminal speaks is converted at this boundary (posix_console.cpp).

#include "text/sjis_text.h"

inline constexpr int kEndOfInput = -1;
// readKey's answer when the terminal may have lost what it showed (its window was
// resized, or the program was continued after a stop): the screen is to be drawn again.
inline constexpr int kScreenLost = -2;

// The terminal's window, in columns and rows.
struct ScreenSize {
  int columns;
  int rows;
};

// The one-column mark that stands for a byte the terminal must not receive.
inline constexpr char kHiddenByteMark = '?';

class Console {
public:
  // The next key byte (0 to 255), waiting for it; kEndOfInput once the input has
  // ended (a closed pipe, a hung-up terminal), and on every call after that; or
  // kScreenLost, between two keys, neither of them lost or repeated.
  virtual int readKey() = 0;

  // Shift-JIS text, written at once (unbuffered). A line feed goes out as CR LF and a
  // backspace as it is; every other control byte (ESC and 0x7F among them) is shown as
  // a visible one-column mark, so text can never steer the terminal.
  virtual void writeText(const char* bytes, int count) = 0;
  void writeText(const char* text) { writeText(text, SjisText::length(text)); }

  // A terminal control sequence ("\x1b[2J", "\x1b[r;cH"), sent exactly as given.
  virtual void writeControl(const char* sequence) = 0;

  // Whether the screen is a terminal. When it is not (a file, a pipe), control
  // sequences go nowhere and the program writes a plain transcript instead.
  virtual bool drawsScreen() { return true; }
  // The window's size; 80x24 when the terminal does not tell.
  virtual ScreenSize screenSize() { return {80, 24}; }
  // Waits, reading no key, until the window may have changed (resized, continued):
  // 0 then; kEndOfInput when it never can (no terminal, or it hung up) and when the keys
  // do not come from the terminal (they do not wait for the window).
  virtual int awaitScreenChange() { return kEndOfInput; }

protected:
  ~Console() = default;
};
