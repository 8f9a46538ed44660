// Key sequences as xterm, tmux, the Linux console and rxvt send them:
//
//   ESC [ A/B/C/D, ESC O A/B/C/D     arrows; ";m" or a lone m before the final is the
//                                    modifier (1 + Shift 1, Alt 2, Ctrl 4): Ctrl makes
//                                    Left and Right move by word, the rest is ignored
//   ESC [ a-d (rxvt Shift), ESC O a-d (rxvt Ctrl)      arrows likewise
//   ESC [ H/F, ESC O H/F             Home, End
//   ESC [ n ~ (or rxvt's $ ^ @)      1 and 7 Home, 4 and 8 End, 3 Delete; 2 Insert, 5 and
//                                    6 Page Up and Down and the function keys: no key
//   ESC [ [ A-E                      the Linux console's F1-F5: no key
//   ESC ESC [ ..., ESC ESC O ...     rxvt's Alt-modified keys: the key without Alt
//
// Any other whole CSI or SS3 sequence is a key without a use and gives nothing.

#include "platform/key_sequence.h"

#include "platform/console.h"

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr int kCtrlBit = 4; // in a modifier less one
constexpr int kLargestNumber = 999;

bool isParameter(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool isFinal(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || byte == '$'; }

// The numbers before the final byte: the first and the second, 0 where none is given.
struct Parameters {
  int first = 0;
  int second = 0;
};

Parameters parametersOf(const unsigned char* bytes, int count) {
  Parameters parameters;
  int* number = &parameters.first;
  for (int i = 0; i < count; ++i) {
    if (bytes[i] == ';') {
      if (number == &parameters.second) break;
      number = &parameters.second;
    } else if (bytes[i] >= '0' && bytes[i] <= '9' && *number < kLargestNumber) {
      *number = *number * 10 + (bytes[i] - '0');
    }
  }
  return parameters;
}

// An arrow, its modifier taken from the second number or, lacking it, from the first.
int arrowKey(unsigned char final, Parameters parameters, bool ctrl) {
  const int modifier = parameters.second > 0 ? parameters.second : parameters.first;
  if (modifier > 1 && ((modifier - 1) & kCtrlBit) != 0) ctrl = true;
  switch (final) {
  case 'A': return kKeyUp;
  case 'B': return kKeyDown;
  case 'C': return ctrl ? kKeyWordRight : kKeyRight;
  default: return ctrl ? kKeyWordLeft : kKeyLeft;
  }
}

// ESC [ n ~ and rxvt's ESC [ n $ / ^ / @.
int numberedKey(int number) {
  switch (number) {
  case 1:
  case 7: return kKeyHome;
  case 4:
  case 8: return kKeyEnd;
  case 3: return kKeyDelete;
  default: return 0; // Insert, Page Up and Down, the function keys
  }
}

int keyFor(bool ss3, unsigned char final, Parameters parameters) {
  if (final >= 'A' && final <= 'D') return arrowKey(final, parameters, false);
  if (final >= 'a' && final <= 'd') {
    return arrowKey(static_cast<unsigned char>(final - 'a' + 'A'), parameters, ss3);
  }
  if (final == 'H') return kKeyHome;
  if (final == 'F') return kKeyEnd;
  if (!ss3 && (final == '~' || final == '$' || final == '^' || final == '@')) {
    return numberedKey(parameters.first);
  }
  return 0;
}

} // namespace

bool KeySequenceScanner::hold(unsigned char byte) {
  if (heldCount_ == kMaxHeld) return false;
  held_[heldCount_++] = byte;
  return true;
}

// Whether `byte` carries the sequence begun on, held then.
bool KeySequenceScanner::continues(unsigned char byte) {
  switch (step_) {
  case Step::none:
    if (byte != kEscape) return false;
    step_ = Step::escape;
    return hold(byte);
  case Step::escape:
  case Step::escapeEscape:
    if (byte == kEscape && step_ == Step::escape) {
      step_ = Step::escapeEscape;
    } else if (byte == '[') {
      step_ = Step::csi;
    } else if (byte == 'O') {
      step_ = Step::ss3;
    } else {
      return false;
    }
    if (!hold(byte)) return false;
    parameterStart_ = heldCount_;
    return true;
  case Step::csi:
    if (byte == '[' && heldCount_ == parameterStart_) {
      step_ = Step::linuxFunction;
      return hold(byte);
    }
    return isParameter(byte) && hold(byte);
  case Step::ss3:
    return isParameter(byte) && hold(byte);
  case Step::linuxFunction:
    return false;
  }
  return false;
}

// The sequence is whole with `final`: its key, if it has a use.
int KeySequenceScanner::finish(unsigned char final, int* keys) {
  const bool ss3 = step_ == Step::ss3;
  const bool linuxFunction = step_ == Step::linuxFunction;
  const Parameters parameters =
      parametersOf(held_ + parameterStart_, heldCount_ - parameterStart_);
  heldCount_ = 0;
  step_ = Step::none;
  const int key = linuxFunction ? 0 : keyFor(ss3, final, parameters);
  if (key == 0) return 0;
  keys[0] = key;
  return 1;
}

int KeySequenceScanner::feed(unsigned char byte, int* keys) {
  if (continues(byte)) return 0;
  const bool inSequence = step_ == Step::csi || step_ == Step::ss3 ||
                          step_ == Step::linuxFunction;
  const bool finalAllowed = step_ == Step::linuxFunction ? byte >= 'A' && byte <= 'E'
                                                         : isFinal(byte);
  if (inSequence && finalAllowed) return finish(byte, keys);
  if (step_ == Step::none) {
    keys[0] = byte;
    return 1;
  }
  // Broken off: the first byte held is text; the rest, and this byte, are looked at afresh.
  unsigned char rest[kMaxHeld];
  const int restCount = heldCount_ - 1;
  for (int i = 0; i < restCount; ++i) rest[i] = held_[i + 1];
  keys[0] = held_[0];
  heldCount_ = 0;
  step_ = Step::none;
  int count = 1;
  for (int i = 0; i < restCount; ++i) count += feed(rest[i], keys + count);
  return count + feed(byte, keys + count);
}

int KeySequenceScanner::release(int* keys) {
  const int count = heldCount_;
  for (int i = 0; i < count; ++i) keys[i] = held_[i];
  heldCount_ = 0;
  step_ = Step::none;
  return count;
}
