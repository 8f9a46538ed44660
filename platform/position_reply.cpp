/*
 * Filters terminal bytes through a control sequence scanner, withholding the first cursor position
 * answer and passing the rest on as keys.
 */
#include "platform/position_reply.h"

int PositionReplyScanner::feed(unsigned char byte, unsigned char* keys) {
  // After one answer, bytes bypass the scanner, so none are held back.
  if (answered_) {
    keys[0] = byte;
    return 1;
  }
  int count = scanner_.feed(byte, keys);
  if (!scanner_.ended()) return count;
  const ControlSequence& sequence = scanner_.sequence();
  if (sequence.kind == ControlSequence::Kind::csi && sequence.final == 'R' &&
      sequence.holdsNumbers(2)) {
    answered_ = true;
    // Numbers count from 0: ESC [ 1 ; 3 R gives column 3.
    column_ = sequence.number(1);
    return count;
  }
  // Another sequence (a key's): its bytes are keys.
  for (int i = 0; i < sequence.count; ++i) keys[count++] = sequence.bytes[i];
  return count;
}

int PositionReplyScanner::release(unsigned char* keys) { return scanner_.release(keys); }
