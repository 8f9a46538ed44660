#include "platform/control_sequence.h"

#include "platform/console.h"

namespace {

constexpr int kLargestNumber = 999;

bool isParameter(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool isFinal(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || byte == '$'; }
bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

} // namespace

int ControlSequence::number(int index) const {
  int value = 0;
  for (int i = parameterStart; i < count - 1; ++i) {
    if (bytes[i] == ';') {
      if (index == 0) break;
      --index;
    } else if (index == 0 && isDigit(bytes[i]) && value < kLargestNumber) {
      value = value * 10 + (bytes[i] - '0');
    }
  }
  return index == 0 ? value : 0;
}

bool ControlSequence::holdsNumbers(int wanted) const {
  int numbers = 0;
  bool inNumber = false;
  for (int i = parameterStart; i < count - 1; ++i) {
    if (isDigit(bytes[i])) {
      if (!inNumber) ++numbers;
      inNumber = true;
    } else if (bytes[i] == ';' && inNumber) {
      inNumber = false;
    } else {
      return false;
    }
  }
  return inNumber && numbers == wanted;
}

bool ControlSequenceScanner::hold(unsigned char byte) {
  if (heldCount_ == kMaxHeld) return false;
  held_[heldCount_++] = byte;
  return true;
}

// Whether `byte` carries the sequence begun on, held then.
bool ControlSequenceScanner::continues(unsigned char byte) {
  switch (step_) {
  case Step::none:
    if (byte != kKeyEscape) return false;
    step_ = Step::escape;
    return hold(byte);
  case Step::escape:
  case Step::escapeEscape:
    if (byte == kKeyEscape && step_ == Step::escape && keyForms_) {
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
    if (byte == '[' && heldCount_ == parameterStart_ && keyForms_) {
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

bool ControlSequenceScanner::inSequence() const {
  return step_ == Step::csi || step_ == Step::ss3 || step_ == Step::linuxFunction;
}

// The sequence is whole with `final`.
void ControlSequenceScanner::end(unsigned char final) {
  sequence_.kind = step_ == Step::ss3             ? ControlSequence::Kind::ss3
                   : step_ == Step::linuxFunction ? ControlSequence::Kind::linuxFunction
                                                  : ControlSequence::Kind::csi;
  sequence_.final = final;
  for (int i = 0; i < heldCount_; ++i) sequence_.bytes[i] = held_[i];
  sequence_.bytes[heldCount_] = final;
  sequence_.count = heldCount_ + 1;
  sequence_.parameterStart = step_ == Step::linuxFunction ? heldCount_ : parameterStart_;
  ended_ = true;
  heldCount_ = 0;
  step_ = Step::none;
}

int ControlSequenceScanner::feed(unsigned char byte, unsigned char* text) {
  ended_ = false;
  if (continues(byte)) return 0;
  const bool finalAllowed = step_ == Step::linuxFunction ? byte >= 'A' && byte <= 'E'
                                                         : isFinal(byte);
  if (inSequence() && finalAllowed) {
    end(byte);
    return 0;
  }
  if (step_ == Step::none) {
    text[0] = byte;
    return 1;
  }
  // Broken off: the first byte held is text; the rest, and this byte, are looked at afresh.
  unsigned char rest[kMaxHeld];
  const int restCount = heldCount_ - 1;
  for (int i = 0; i < restCount; ++i) rest[i] = held_[i + 1];
  text[0] = held_[0];
  heldCount_ = 0;
  step_ = Step::none;
  int count = 1;
  for (int i = 0; i < restCount; ++i) count += feed(rest[i], text + count);
  return count + feed(byte, text + count);
}

int ControlSequenceScanner::release(unsigned char* text) {
  const int count = heldCount_;
  for (int i = 0; i < count; ++i) text[i] = held_[i];
  heldCount_ = 0;
  step_ = Step::none;
  ended_ = false;
  return count;
}
