/*
 * Steps through ESC [ row ; column R, holding bytes while they fit. The final R drops them and
 * sets answered_, after which feed passes each byte straight through. A byte that doesn't fit, or
 * finds held_ full, releases the held ones as keys.
 */
#include "platform/position_reply.h"

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr int kLargestNumber = 9999;

bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

} // namespace

bool PositionReplyScanner::hold(unsigned char byte) {
  if (heldCount_ == kMaxHeld) return false;
  held_[heldCount_++] = byte;
  return true;
}

int PositionReplyScanner::feed(unsigned char byte, unsigned char* keys) {
  if (answered_) {
    keys[0] = byte;
    return 1;
  }
  bool taken = false;
  switch (step_) {
  case Step::none:
    if (byte != kEscape) {
      keys[0] = byte;
      return 1;
    }
    taken = hold(byte);
    step_ = Step::escape;
    break;
  case Step::escape:
    taken = byte == '[' && hold(byte);
    step_ = Step::bracket;
    break;
  case Step::bracket:
    taken = isDigit(byte) && hold(byte);
    step_ = Step::row;
    break;
  case Step::row:
    taken = (isDigit(byte) || byte == ';') && hold(byte);
    if (byte == ';') step_ = Step::columnStart;
    break;
  case Step::columnStart:
    taken = isDigit(byte) && hold(byte);
    column_ = byte - '0';
    step_ = Step::column;
    break;
  case Step::column:
    if (byte == 'R') {
      answered_ = true;
      heldCount_ = 0;
      step_ = Step::none;
      return 0;
    }
    taken = isDigit(byte) && hold(byte);
    // Growth stops once the value reaches 9999, so the largest result is 99989 (9998, then a 9)
    // and the int cannot overflow.
    if (taken && column_ < kLargestNumber) column_ = column_ * 10 + (byte - '0');
    break;
  }
  if (taken) return 0;
  // Not an answer: what was held are keys, and this byte may start an answer itself.
  const int released = release(keys);
  // release has put step_ back to none, so this call recurses no further: on ESC ESC the first
  // becomes a key and the second is held.
  return released + feed(byte, keys + released);
}

int PositionReplyScanner::release(unsigned char* keys) {
  const int count = heldCount_;
  for (int i = 0; i < count; ++i) keys[i] = held_[i];
  heldCount_ = 0;
  step_ = Step::none;
  if (!answered_) column_ = 0;
  return count;
}
