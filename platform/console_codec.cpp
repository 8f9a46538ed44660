// Shift-JIS <-> terminal encoding at the console boundary.
//
// Screen side, for a UTF-8 terminal:
//   - a double-byte character becomes its UTF-8 form and always fills two columns: the
//     CP932 characters a UTF-8 terminal draws one column wide (※ ○ ① Ⅰ ―, Greek,
//     Cyrillic, box drawing) get one ASCII space after them, so the line editor's
//     "\b \b" per byte keeps erasing the right columns; a terminal that said it draws
//     them two columns wide (setAmbiguousWide) gets none;
//   - the line editor echoes a double-byte character as two one-byte writes, so a lead
//     byte at the end of a write is held until the next write brings its trail byte;
//     if the program waits for a key in between, the lead holds its column as a blank
//     (the character is still being typed, and Enter may yet drop it), and the trail
//     later steps back over it ("\b") and draws the whole character; any other byte
//     but a backspace (which erases or passes the blank) turns the blank into a mark;
//   - a byte that cannot be shown (an unassigned code, a lone lead byte, 0x80, 0xA0,
//     0xFD-0xFF) becomes one mark per byte, so the columns still add up.
// Widths are taken from wcwidth under a UTF-8 LC_CTYPE of our own (character_conversion.h).
//
// Key side, for a UTF-8 terminal: bytes are collected until one character is complete,
// checked (no overlong forms, no surrogates, nothing above U+10FFFF) and converted to
// CP932, never waited on beyond one character. A character without a Shift-JIS form
// becomes the geta mark 〓 (0x81 0xAC), the customary stand-in for a character a Japanese
// code page lacks, so that the user sees something stands there; one that takes no
// column of its own (zero-width, combining, a variation selector) and a C1 control are
// dropped, since they only modify or steer what stands next to them.
//
// For a Shift-JIS terminal keys pass as they are; the screen gets the same filter as a
// UTF-8 one, without the conversion: printable single bytes, half-width katakana and
// whole double-byte characters pass, and every other byte (a lone lead byte, 0x80,
// 0xA0, 0xFD-0xFF, a control) is a mark, so that no byte from a file can start or join a
// control sequence (0x9B is an 8-bit CSI to some terminals, and a lead byte right before
// ESC would swallow it).

#include "platform/console_codec.h"

#include "platform/character_conversion.h"
#include "text/byte_class.h"
#include "text/sjis_character.h"

namespace {

constexpr unsigned char kGetaMark[2] = {0x81, 0xAC}; // 〓

// A converter for a UTF-8 terminal; a Shift-JIS one needs none.
void* converterFor(TerminalEncoding encoding, const char* to, const char* from) {
  return encoding == TerminalEncoding::utf8 ? openConverter(to, from) : nullptr;
}

bool sameCharsetName(const char* name, const char* want) {
  // Compares a character set name ignoring case, '-' and '_'.
  for (;;) {
    while (*name == '-' || *name == '_') ++name;
    while (*want == '-' || *want == '_') ++want;
    char a = *name;
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (a != *want) return false;
    if (a == '\0') return true;
    ++name;
    ++want;
  }
}

// ---- Screen output -----------------------------------------------------------------

// Writes into the caller's buffer and never beyond it.
class Output {
public:
  Output(char* out, int capacity) : out_(out), capacity_(capacity) {}
  void put(char byte) {
    if (count_ < capacity_) out_[count_++] = byte;
  }
  void put(const char* bytes, int count) {
    for (int i = 0; i < count; ++i) put(bytes[i]);
  }
  int count() const { return count_; }

private:
  char* out_; // the caller's bytes
  int capacity_; // their number
  int count_ = 0; // those written; put stops at capacity_
};

// The rule shared by both encodings for bytes below 0x20 and 0x7F.
void putControlByte(Output& output, unsigned char byte) {
  if (byte == '\n') {
    output.put('\r');
    output.put('\n');
  } else if (byte == '\b') {
    output.put('\b');
  } else {
    output.put(kHiddenByteMark);
  }
}

// A double-byte character in exactly two columns, or two marks. A Shift-JIS terminal
// gets the pair itself.
void putDoubleByte(Output& output, TerminalEncoding encoding, void* converter,
                   unsigned char lead, unsigned char trail, bool ambiguousWide) {
  if (encoding == TerminalEncoding::shiftJis) {
    output.put(static_cast<char>(lead));
    output.put(static_cast<char>(trail));
    return;
  }
  const unsigned char pair[2] = {lead, trail};
  char utf8[8];
  const int length = convertCharacter(converter, pair, 2, utf8, sizeof utf8);
  const int width = length > 0 ? displayWidth(utf8, length) : -1;
  if (width == 1 || width == 2) {
    output.put(utf8, length);
    if (width == 1 && !ambiguousWide) output.put(' ');
  } else {
    output.put(kHiddenByteMark);
    output.put(kHiddenByteMark);
  }
}

// A single byte from 0x80 up that is not a lead byte: half-width katakana, or a mark.
void putHighSingleByte(Output& output, TerminalEncoding encoding, void* converter,
                       unsigned char byte) {
  const bool katakana = byte >= 0xA1 && byte <= 0xDF;
  if (encoding == TerminalEncoding::shiftJis) {
    output.put(katakana ? static_cast<char>(byte) : kHiddenByteMark);
    return;
  }
  char utf8[8];
  const int length = katakana ? convertCharacter(converter, &byte, 1, utf8, sizeof utf8) : -1;
  if (length > 0 && displayWidth(utf8, length) == 1) {
    output.put(utf8, length);
  } else {
    output.put(kHiddenByteMark);
  }
}

} // namespace

TerminalEncoding terminalEncodingFor(const char* codesetName) {
  if (codesetName == nullptr) return TerminalEncoding::utf8;
  static constexpr const char* kShiftJisNames[] = {
      "SHIFTJIS",   "SJIS",         "CP932",  "WINDOWS31J",    "MSKANJI",
      "CSSHIFTJIS", "CSWINDOWS31J", "IBM943", "SHIFTJISX0213",
  };
  for (const char* name : kShiftJisNames) {
    if (sameCharsetName(codesetName, name)) return TerminalEncoding::shiftJis;
  }
  return TerminalEncoding::utf8;
}

// ---- KeyDecoder --------------------------------------------------------------------

KeyDecoder::KeyDecoder(TerminalEncoding encoding)
    : encoding_(encoding), converter_(converterFor(encoding, "CP932", "UTF-8")), pending_{} {}

KeyDecoder::~KeyDecoder() { closeConverter(converter_); }

int KeyDecoder::feed(unsigned char byte, unsigned char out[4]) {
  if (encoding_ == TerminalEncoding::shiftJis) {
    out[0] = byte;
    return 1;
  }
  if (pendingCount_ > 0) {
    if (utf8Continues(pending_, pendingCount_, byte)) {
      pending_[pendingCount_++] = byte;
      if (pendingCount_ < pendingExpected_) return 0;
      char converted[4];
      const int length = convertCharacter(converter_, pending_, pendingCount_, converted,
                                          sizeof converted);
      const int kept = pendingCount_;
      reset();
      if (length >= 1 && length <= 2) {
        for (int i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(converted[i]);
        return length;
      }
      return standIn(pending_, kept, out);
    }
    reset(); // the unfinished character is lost; this byte starts afresh
  }
  const int length = utf8SequenceLength(byte);
  if (length == 1) {
    out[0] = byte;
    return 1;
  }
  if (length > 1) {
    pending_[0] = byte;
    pendingCount_ = 1;
    pendingExpected_ = length;
  }
  return 0;
}

// A whole, well-formed character without a Shift-JIS form.
int KeyDecoder::standIn(const unsigned char* utf8, int count, unsigned char out[4]) {
  const bool c1Control = count == 2 && utf8[0] == 0xC2 && utf8[1] < 0xA0;
  if (c1Control || displayWidth(reinterpret_cast<const char*>(utf8), count) == 0) return 0;
  out[0] = kGetaMark[0];
  out[1] = kGetaMark[1];
  return 2;
}

void KeyDecoder::reset() {
  pendingCount_ = 0;
  pendingExpected_ = 0;
}

// ---- ScreenEncoder -----------------------------------------------------------------

ScreenEncoder::ScreenEncoder(TerminalEncoding encoding)
    : encoding_(encoding), converter_(converterFor(encoding, "UTF-8", "CP932")) {}

ScreenEncoder::~ScreenEncoder() { closeConverter(converter_); }

int ScreenEncoder::encode(const char* bytes, int count, char* out, int capacity) {
  Output output(out, capacity);
  const auto* text = reinterpret_cast<const unsigned char*>(bytes);
  int i = 0;
  if (heldLead_ >= 0 && count > 0) {
    const auto lead = static_cast<unsigned char>(heldLead_);
    if (ByteClass::isSjisTrail(text[0])) {
      if (heldLeadShown_) output.put('\b'); // over the blank shown while waiting
      putDoubleByte(output, encoding_, converter_, lead, text[0], ambiguousWide_);
      i = 1;
    } else if (!heldLeadShown_) {
      output.put(kHiddenByteMark);
    } else if (text[0] != '\b') {
      output.put('\b'); // the blank was a lone lead byte after all
      output.put(kHiddenByteMark);
    }
    heldLead_ = -1;
    heldLeadShown_ = false;
  }
  for (; i < count; ++i) {
    const unsigned char byte = text[i];
    if (SjisText::isControlByte(byte)) {
      putControlByte(output, byte);
    } else if (byte < 0x80) {
      output.put(static_cast<char>(byte));
    } else if (ByteClass::isSjisLead(byte)) {
      if (i + 1 == count) {
        heldLead_ = byte;
        heldLeadShown_ = false;
      } else if (ByteClass::isSjisTrail(text[i + 1])) {
        putDoubleByte(output, encoding_, converter_, byte, text[i + 1], ambiguousWide_);
        ++i;
      } else {
        output.put(kHiddenByteMark); // a lone lead; the next byte stands on its own
      }
    } else {
      putHighSingleByte(output, encoding_, converter_, byte);
    }
  }
  return output.count();
}

int ScreenEncoder::flush(char* out, int capacity) {
  Output output(out, capacity);
  if (heldLead_ >= 0 && !heldLeadShown_) {
    output.put(' ');
    heldLeadShown_ = true;
  }
  return output.count();
}

int ScreenEncoder::endRun(char* out, int capacity) {
  Output output(out, capacity);
  if (heldLead_ >= 0) {
    if (heldLeadShown_) output.put('\b');
    output.put(kHiddenByteMark);
  }
  heldLead_ = -1;
  heldLeadShown_ = false;
  return output.count();
}
