#pragma once
// The sequences a terminal sends for its keys, told apart from typed text, one byte at a
// time and in whatever pieces the bytes arrive: the control sequences of
// control_sequence.h with the key forms, each made the key it stands for.

#include "platform/control_sequence.h"

class KeySequenceScanner {
public:
  // The most bytes held back while they may still become a key.
  static constexpr int kMaxHeld = ControlSequenceScanner::kMaxHeld;

  // Takes one byte from the terminal and puts what is now decided into `keys` (room for
  // kMaxHeld + 1), in order: text bytes (0 to 255) and keys (kKeyLeft and the rest);
  // returns how many. A whole sequence for a key that has no use (Insert, Page Up and
  // Down, the function keys, one never heard of) gives nothing.
  int feed(unsigned char byte, int* keys);
  // Nothing more came: the bytes held back are text.
  int release(int* keys);
  // Whether bytes are held back, so that the caller waits only briefly for the next.
  bool holding() const { return scanner_.holding(); }

private:
  ControlSequenceScanner scanner_{true}; // the sequences, key forms included
};
