#pragma once
// The terminal's answer to a cursor position request ("\x1b[6n"): ESC [ row ; column R,
// picked out of the key bytes that arrive around it, in whatever pieces they come.

class PositionReplyScanner {
public:
  // The most bytes held back while they may still be the start of an answer.
  static constexpr int kMaxHeld = 16;

  // Takes one byte from the terminal and puts the bytes that turn out to be keys, in
  // the order they came, into `keys` (room for kMaxHeld + 1); returns how many.
  int feed(unsigned char byte, unsigned char* keys);
  // The wait is over: the bytes held back are keys after all.
  int release(unsigned char* keys);

  bool answered() const { return answered_; }
  int column() const { return column_; }

private:
  enum class Step { none, escape, bracket, row, columnStart, column };
  bool hold(unsigned char byte);

  unsigned char held_[kMaxHeld] = {}; // the bytes of an answer begun, kept from the keys
  int heldCount_ = 0;                 // bytes in held_
  Step step_ = Step::none;            // how far the answer has got
  int column_ = 0;                    // its column, as far as it has come
  bool answered_ = false;             // a whole answer came
};
