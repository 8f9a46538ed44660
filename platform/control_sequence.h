#pragma once
// The control sequences a terminal sends, for its keys and for its answers, told apart
// from text one byte at a time, in whatever pieces the bytes arrive.
//
// Recognised: CSI (ESC [) and SS3 (ESC O) with parameter bytes (0x30-0x3F), ending in a
// final byte (0x40-0x7E) or rxvt's '$'. With the key forms besides: the Linux console's
// ESC [ [ A-E, and rxvt's ESC ESC before a CSI or an SS3 (its Alt-modified keys). A
// sequence that breaks off (a byte that cannot continue it, or more than kMaxHeld bytes)
// is none: its first byte is text and the rest, with the byte that broke it off, are
// looked at afresh. Thus ESC before a byte that starts no sequence is text, as is a
// sequence the caller releases after a quiet wait.

// A whole sequence, as it came.
struct ControlSequence {
  enum class Kind { csi, ss3, linuxFunction };
  static constexpr int kMostBytes = 17; // what the scanner holds, and the final byte

  // The number at `index` (0 the first) of the parameters, ';' between the numbers and
  // any other byte skipped; 0 where none is given. Grows no further past 999.
  int number(int index) const;
  // Whether the parameters are exactly `count` numbers of at least one digit each,
  // ';' between them, and nothing else.
  bool holdsNumbers(int count) const;

  Kind kind = Kind::csi;                   // how it began: ESC [, ESC O or ESC [ [
  unsigned char final = 0;                 // its last byte
  unsigned char bytes[kMostBytes] = {};    // every byte of it, ESC to the final byte
  int count = 0;                           // bytes in `bytes`
  int parameterStart = 0;                  // where in `bytes` the parameters begin
};

class ControlSequenceScanner {
public:
  // The most bytes held back while they may still become a sequence.
  static constexpr int kMaxHeld = 16;

  // `keyForms`: the key-only forms (ESC [ [ and ESC ESC) are sequences too.
  explicit ControlSequenceScanner(bool keyForms) : keyForms_(keyForms) {}

  // Takes one byte and puts the bytes now known to be text into `text` (room for
  // kMaxHeld + 1), in order; returns how many. When the byte ends a sequence, ended()
  // tells so until the next call and sequence() is that sequence; its bytes are not text.
  int feed(unsigned char byte, unsigned char* text);
  // Nothing more came: the bytes held back are text.
  int release(unsigned char* text);
  // Whether bytes are held back, so that the caller waits only briefly for the next.
  bool holding() const { return heldCount_ > 0; }

  bool ended() const { return ended_; }
  const ControlSequence& sequence() const { return sequence_; }

private:
  enum class Step { none, escape, escapeEscape, csi, linuxFunction, ss3 };

  bool hold(unsigned char byte);
  bool continues(unsigned char byte);
  bool inSequence() const;
  void end(unsigned char final);

  bool keyForms_;                     // ESC [ [ and ESC ESC are recognised
  unsigned char held_[kMaxHeld] = {}; // the bytes of a sequence begun
  int heldCount_ = 0;                 // bytes in held_
  Step step_ = Step::none;            // where in a sequence the bytes so far stand
  int parameterStart_ = 0;            // where in held_ the parameters begin
  bool ended_ = false;                // the last byte fed ended sequence_
  ControlSequence sequence_;          // the sequence that ended last
};

static_assert(ControlSequence::kMostBytes == ControlSequenceScanner::kMaxHeld + 1);
