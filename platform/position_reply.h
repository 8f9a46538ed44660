#pragma once
// The terminal's answer to a cursor position request ("\x1b[6n"): ESC [ row ; column R,
// picked out of the key bytes that arrive around it, in whatever pieces they come.

#include "platform/control_sequence.h"

class PositionReplyScanner {
public:
  // The most bytes held back while they may still be the start of an answer.
  static constexpr int kMaxHeld = ControlSequenceScanner::kMaxHeld;

  // Takes one byte from the terminal and puts the bytes that turn out to be keys, in
  // the order they came, into `keys` (room for kMaxHeld + 1); returns how many.
  int feed(unsigned char byte, unsigned char* keys);
  // The wait is over: the bytes held back are keys after all.
  int release(unsigned char* keys);

  bool answered() const { return answered_; }
  int column() const { return column_; }

private:
  ControlSequenceScanner scanner_{false}; // an answer has none of the key forms
  int column_ = 0;                        // the answer's column
  bool answered_ = false;                 // a whole answer came
};
