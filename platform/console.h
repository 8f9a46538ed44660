#pragma once
// The console as the programs see it: Shift-JIS bytes in, Shift-JIS bytes out.
// Whatever the terminal speaks is converted at this boundary (posix_console.cpp).

inline constexpr int kEndOfInput = -1;

// The one-column mark that stands for a byte the terminal must not receive.
inline constexpr char kHiddenByteMark = '?';

class Console {
public:
  // The next key byte (0 to 255), waiting for it; kEndOfInput once the input has
  // ended (a closed pipe, a hung-up terminal), and on every call after that.
  virtual int readKey() = 0;

  // Shift-JIS text, written at once (unbuffered). A line feed goes out as CR LF and a
  // backspace as it is; every other control byte (ESC and 0x7F among them) is shown as
  // a visible one-column mark, so text can never steer the terminal.
  virtual void writeText(const char* bytes, int count) = 0;
  void writeText(const char* text) {
    int count = 0;
    while (text[count] != '\0') ++count;
    writeText(text, count);
  }

  // A terminal control sequence ("\x1b[2J", "\x1b[r;cH"), sent exactly as given.
  virtual void writeControl(const char* sequence) = 0;

protected:
  ~Console() = default;
};
