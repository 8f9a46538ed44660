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

constexpr int kCtrlBit = 4; // in a modifier less one

// The numbers before the final byte: the first and the second, 0 where none is given.
struct Parameters {
  int first = 0; // n of ESC [ n ; m
  int second = 0; // m, the modifier plus one
};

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

// Its key, if it has a use; 0 if not.
int keyOf(const ControlSequence& sequence) {
  if (sequence.kind == ControlSequence::Kind::linuxFunction) return 0;
  return keyFor(sequence.kind == ControlSequence::Kind::ss3, sequence.final,
                {sequence.number(0), sequence.number(1)});
}

// Text bytes are keys of their own value.
int asKeys(const unsigned char* text, int count, int* keys) {
  for (int i = 0; i < count; ++i) keys[i] = text[i];
  return count;
}

} // namespace

int KeySequenceScanner::feed(unsigned char byte, int* keys) {
  unsigned char text[kMaxHeld + 1];
  int count = asKeys(text, scanner_.feed(byte, text), keys);
  if (scanner_.ended()) {
    const int key = keyOf(scanner_.sequence());
    if (key != 0) keys[count++] = key;
  }
  return count;
}

int KeySequenceScanner::release(int* keys) {
  unsigned char text[kMaxHeld + 1];
  return asKeys(text, scanner_.release(text), keys);
}
