#pragma once
// The sequences a terminal sends for its keys, told apart from typed text, one byte at a
// time and in whatever pieces the bytes arrive.
//
// Recognised: CSI (ESC [) and SS3 (ESC O) with numeric parameters, ending in a final byte
// (0x40-0x7E) or rxvt's '$'; the Linux console's ESC [ [ A-E; and rxvt's ESC ESC before
// either, its Alt-modified keys. A sequence that breaks off (a byte that cannot continue
// it, or more than kMaxHeld bytes) is no key: its bytes are text, in order, and the byte
// that broke it off is looked at afresh. Thus ESC before a byte that starts no sequence
// is text, as is a sequence the caller releases after a quiet wait.

class KeySequenceScanner {
public:
  // The most bytes held back while they may still become a key.
  static constexpr int kMaxHeld = 16;

  // Takes one byte from the terminal and puts what is now decided into `keys` (room for
  // kMaxHeld + 1), in order: text bytes (0 to 255) and keys (kKeyLeft and the rest);
  // returns how many. A whole sequence for a key that has no use (Insert, Page Up and
  // Down, the function keys, one never heard of) gives nothing.
  int feed(unsigned char byte, int* keys);
  // Nothing more came: the bytes held back are text.
  int release(int* keys);
  // Whether bytes are held back, so that the caller waits only briefly for the next.
  bool holding() const { return heldCount_ > 0; }

private:
  enum class Step { none, escape, escapeEscape, csi, linuxFunction, ss3 };

  bool hold(unsigned char byte);
  bool continues(unsigned char byte);
  int finish(unsigned char final, int* keys);

  unsigned char held_[kMaxHeld] = {}; // the bytes of a sequence begun
  int heldCount_ = 0;                 // bytes in held_
  Step step_ = Step::none;            // where in a sequence the bytes so far stand
  int parameterStart_ = 0;            // where in held_ the parameters begin
};
