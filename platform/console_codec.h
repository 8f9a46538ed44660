#pragma once
// Conversion at the console boundary. The programs speak Shift-JIS (Windows-31J); a
// terminal that speaks UTF-8 gets UTF-8, and its keys come back as Shift-JIS bytes.

#include "platform/console.h"

enum class TerminalEncoding { shiftJis, utf8 };

// The encoding to speak for a locale's character set name (nl_langinfo(CODESET)):
// Shift-JIS and Windows-31J pass bytes unchanged; everything else, the plain C locale
// included, is taken as UTF-8, since nothing of these programs can be shown in ASCII.
TerminalEncoding terminalEncodingFor(const char* codesetName);

// Terminal bytes to Shift-JIS key bytes, one terminal byte at a time.
class KeyDecoder {
public:
  explicit KeyDecoder(TerminalEncoding encoding);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  // Takes one byte from the terminal and puts 0, 1 or 2 Shift-JIS bytes into `out`,
  // returning their number. A character without a Shift-JIS form gives the geta mark 〓,
  // or nothing when it takes no column (zero-width, combining, a variation selector) or
  // is a C1 control; invalid UTF-8 gives nothing; a byte that breaks off an unfinished
  // sequence is taken afresh.
  int feed(unsigned char byte, unsigned char out[4]);
  // The input ended: an unfinished sequence is dropped.
  void reset();

private:
  static int standIn(const unsigned char* utf8, int count, unsigned char out[4]);

  TerminalEncoding encoding_;  // what the terminal sends
  void* converter_;            // UTF-8 to CP932; none for a Shift-JIS terminal
  unsigned char pending_[4];   // the UTF-8 bytes of a character begun
  int pendingCount_ = 0;       // bytes in pending_; 0: no character begun
  int pendingExpected_ = 0;    // the bytes the character begun has, by its first byte
};

// Shift-JIS text to terminal bytes. Every Shift-JIS byte keeps its column on screen:
// a double-byte character takes two columns (padded with a space where the terminal
// draws it one column wide), a single byte one. A line feed becomes CR LF, a backspace
// passes, and any other control byte, a lone lead byte or a byte that is no character
// becomes a one-column mark, for a Shift-JIS terminal as for a UTF-8 one.
class ScreenEncoder {
public:
  explicit ScreenEncoder(TerminalEncoding encoding);
  ~ScreenEncoder();
  ScreenEncoder(const ScreenEncoder&) = delete;
  ScreenEncoder& operator=(const ScreenEncoder&) = delete;

  // Converts `count` bytes and writes the terminal bytes to `out`, returning how many.
  // `capacity` must be at least encodedCapacity(count). A lead byte at the end is held
  // back until the next call tells whether its trail byte follows.
  int encode(const char* bytes, int count, char* out, int capacity);
  // Before the program waits for a key: a held lead byte keeps its column as a blank
  // now; if its trail byte comes later, the blank is replaced by the whole character,
  // if any other byte but a backspace comes, by a mark.
  int flush(char* out, int capacity);

  // The text run ends (a cursor move follows): a held lead byte is shown as a mark for
  // good, and a trail byte that comes later no longer joins it.
  int endRun(char* out, int capacity);

  // The terminal draws the characters of ambiguous width (those a UTF-8 terminal
  // commonly draws one column wide: ① ※ ―, Greek, box drawing) two columns wide, so
  // they need no padding.
  void setAmbiguousWide(bool wide) { ambiguousWide_ = wide; }

  static constexpr int encodedCapacity(int count) { return 4 * count + 16; }

private:
  TerminalEncoding encoding_;   // what the terminal is sent
  bool ambiguousWide_ = false;  // ambiguous-width characters take two columns there
  void* converter_;             // CP932 to UTF-8; none for a Shift-JIS terminal
  int heldLead_ = -1;           // a lead byte held back at the end of a write; -1: none
  bool heldLeadShown_ = false;  // it was shown as a blank while a key was awaited
};
