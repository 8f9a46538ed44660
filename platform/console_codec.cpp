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
//     if the program waits for a key in between, the lead is shown as a mark, and the
//     trail later steps back over it ("\b") and draws the whole character;
//   - a byte that cannot be shown (an unassigned code, a lone lead byte, 0x80, 0xA0,
//     0xFD-0xFF) becomes one mark per byte, so the columns still add up.
// Widths are taken from wcwidth under a UTF-8 LC_CTYPE of our own, because the process
// itself may run in the plain C locale.
//
// Key side, for a UTF-8 terminal: bytes are collected until one character is complete,
// checked (no overlong forms, no surrogates, nothing above U+10FFFF) and converted to
// CP932; whatever has no Shift-JIS form is dropped, never waited on beyond one character.
//
// For a Shift-JIS terminal keys pass as they are; the screen gets the same filter as a
// UTF-8 one, without the conversion: printable single bytes, half-width katakana and
// whole double-byte characters pass, and every other byte (a lone lead byte, 0x80,
// 0xA0, 0xFD-0xFF, a control) is a mark, so that no byte from a file can start or join a
// control sequence (0x9B is an 8-bit CSI to some terminals, and a lead byte right before
// ESC would swallow it).

#include "platform/console_codec.h"

#include <cstddef>
#include <iconv.h>
#include <locale.h>
#include <wchar.h>

#include "text/byte_class.h"

namespace {

iconv_t toIconv(void* converter) { return static_cast<iconv_t>(converter); }

void* openConverter(TerminalEncoding encoding, const char* to, const char* from) {
  if (encoding != TerminalEncoding::utf8) return nullptr;
  const iconv_t converter = ::iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return converter;
}

void closeConverter(void* converter) {
  if (converter != nullptr) ::iconv_close(toIconv(converter));
}

// Converts one whole character; returns the number of bytes written, or -1 when the
// character has no form in the target encoding.
int convertCharacter(void* converter, const unsigned char* bytes, int count, char* out,
                     int capacity) {
  if (converter == nullptr) return -1;
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  std::size_t inLeft = static_cast<std::size_t>(count);
  char* next = out;
  std::size_t outLeft = static_cast<std::size_t>(capacity);
  const std::size_t result = ::iconv(toIconv(converter), &in, &inLeft, &next, &outLeft);
  ::iconv(toIconv(converter), nullptr, nullptr, nullptr, nullptr); // back to the initial state
  if (result == static_cast<std::size_t>(-1) || inLeft != 0) return -1;
  return static_cast<int>(next - out);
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

// ---- Key input ---------------------------------------------------------------------

// The number of bytes of a UTF-8 sequence that starts with `byte`; 0 for a byte that
// cannot start one (a continuation byte, 0xC0 0xC1 which only start overlong forms,
// 0xF5-0xFF which start forms above U+10FFFF).
int sequenceLength(unsigned char byte) {
  if (byte < 0x80) return 1;
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may follow the bytes collected so far. The second byte narrows the
// range for the lead bytes whose plain range would admit overlong forms (E0, F0),
// surrogates (ED) or code points above U+10FFFF (F4).
bool continues(const unsigned char* pending, int count, unsigned char byte) {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (count == 1) {
    switch (pending[0]) {
    case 0xE0: low = 0xA0; break;
    case 0xED: high = 0x9F; break;
    case 0xF0: low = 0x90; break;
    case 0xF4: high = 0x8F; break;
    default: break;
    }
  }
  return byte >= low && byte <= high;
}

// ---- Screen output -----------------------------------------------------------------

// The UTF-8 LC_CTYPE under which widths are measured, made once for the process.
locale_t utf8Locale() {
  static const locale_t locale = [] {
    locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (made == static_cast<locale_t>(0))
      made = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return made;
  }();
  return locale;
}

// Decodes well-formed UTF-8 as iconv wrote it; returns the byte count of the first
// character and its code point.
int decodeUtf8(const char* text, int count, wchar_t& codePoint) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const int length = sequenceLength(bytes[0]);
  if (length == 0 || length > count) return 0;
  unsigned value = length == 1 ? bytes[0] : bytes[0] & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) value = (value << 6) | (bytes[i] & 0x3Fu);
  codePoint = static_cast<wchar_t>(value);
  return length;
}

// The columns a UTF-8 terminal gives to the text; -1 if any part is not printable.
int displayWidth(const char* text, int count) {
  const locale_t locale = utf8Locale();
  // Without any UTF-8 locale there is no width to ask for: assume the common case.
  if (locale == static_cast<locale_t>(0)) return 2;
  const locale_t previous = ::uselocale(locale);
  int width = 0;
  int offset = 0;
  while (offset < count && width >= 0) {
    wchar_t codePoint = 0;
    const int length = decodeUtf8(text + offset, count - offset, codePoint);
    const int columns = length == 0 ? -1 : ::wcwidth(codePoint);
    width = columns < 0 ? -1 : width + columns;
    offset += length == 0 ? count : length;
  }
  ::uselocale(previous);
  return width;
}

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
  char* out_;
  int capacity_;
  int count_ = 0;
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

bool isControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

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
    : encoding_(encoding), converter_(openConverter(encoding, "CP932", "UTF-8")), pending_{} {}

KeyDecoder::~KeyDecoder() { closeConverter(converter_); }

int KeyDecoder::feed(unsigned char byte, unsigned char out[4]) {
  if (encoding_ == TerminalEncoding::shiftJis) {
    out[0] = byte;
    return 1;
  }
  if (pendingCount_ > 0) {
    if (continues(pending_, pendingCount_, byte)) {
      pending_[pendingCount_++] = byte;
      if (pendingCount_ < pendingExpected_) return 0;
      char converted[4];
      const int length = convertCharacter(converter_, pending_, pendingCount_, converted,
                                          sizeof converted);
      reset();
      if (length < 1 || length > 2) return 0;
      for (int i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(converted[i]);
      return length;
    }
    reset(); // the unfinished character is lost; this byte starts afresh
  }
  const int length = sequenceLength(byte);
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

void KeyDecoder::reset() {
  pendingCount_ = 0;
  pendingExpected_ = 0;
}

// ---- ScreenEncoder -----------------------------------------------------------------

ScreenEncoder::ScreenEncoder(TerminalEncoding encoding)
    : encoding_(encoding), converter_(openConverter(encoding, "UTF-8", "CP932")) {}

ScreenEncoder::~ScreenEncoder() { closeConverter(converter_); }

int ScreenEncoder::encode(const char* bytes, int count, char* out, int capacity) {
  Output output(out, capacity);
  const auto* text = reinterpret_cast<const unsigned char*>(bytes);
  int i = 0;
  if (heldLead_ >= 0 && count > 0) {
    const auto lead = static_cast<unsigned char>(heldLead_);
    if (ByteClass::isSjisTrail(text[0])) {
      if (heldLeadShown_) output.put('\b'); // over the mark shown while waiting
      putDoubleByte(output, encoding_, converter_, lead, text[0], ambiguousWide_);
      i = 1;
    } else if (!heldLeadShown_) {
      output.put(kHiddenByteMark);
    }
    heldLead_ = -1;
    heldLeadShown_ = false;
  }
  for (; i < count; ++i) {
    const unsigned char byte = text[i];
    if (isControlByte(byte)) {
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
    output.put(kHiddenByteMark);
    heldLeadShown_ = true;
  }
  return output.count();
}

int ScreenEncoder::endRun(char* out, int capacity) {
  const int count = flush(out, capacity);
  heldLead_ = -1;
  heldLeadShown_ = false;
  return count;
}

// ---- Whole texts -------------------------------------------------------------------

CharacterForms::CharacterForms()
    : toUtf8_(openConverter(TerminalEncoding::utf8, "UTF-8", "CP932")),
      back_(openConverter(TerminalEncoding::utf8, "CP932", "UTF-8")) {}

CharacterForms::~CharacterForms() {
  closeConverter(toUtf8_);
  closeConverter(back_);
}

void CharacterForms::lookUp(CharacterForm& form, const unsigned char* code, int count) {
  if (count == 2 && ByteClass::isSjisLead(code[0]) && ByteClass::isSjisTrail(code[1]) &&
      !rowsConverted_[code[0] & 0x7F]) {
    rowsConverted_[code[0] & 0x7F] = true;
    lookUpRow(code[0]);
    if (form.kind != CharacterKind::unknown) return;
  }
  form = CharacterForm{CharacterKind::none, 0, {}};
  if (count == 1 && code[0] >= 0x20 && code[0] < 0x7F) {
    form = {CharacterKind::exact, 1, {static_cast<char>(code[0])}};
    return;
  }
  const bool katakana = count == 1 && code[0] >= 0xA1 && code[0] <= 0xDF;
  const bool doubleByte = count == 2 && ByteClass::isSjisLead(code[0]) && ByteClass::isSjisTrail(code[1]);
  if (!katakana && !doubleByte) return;
  char utf8[8];
  const int length = convertCharacter(toUtf8_, code, count, utf8, sizeof utf8);
  if (length < 1 || length > 4 || displayWidth(utf8, length) < 1) return;
  char again[4];
  const int againLength = convertCharacter(back_, reinterpret_cast<const unsigned char*>(utf8),
                                           length, again, sizeof again);
  bool exact = againLength == count;
  for (int i = 0; exact && i < count; ++i) exact = static_cast<unsigned char>(again[i]) == code[i];
  form.kind = exact ? CharacterKind::exact : CharacterKind::shown;
  form.length = static_cast<unsigned char>(length);
  for (int i = 0; i < length; ++i) form.utf8[i] = utf8[i];
}

// One conversion call costs as much as converting a whole row within it, so a row goes
// through iconv in runs: its codes up to one without a form, which stops the call and is
// left to lookUp like everything the row cannot settle. Only the codes that come back
// as themselves are settled here, exactly as lookUp settles them: each run's UTF-8 is
// split at its characters (one per code, or the run is left alone), measured, and
// converted back in one call, each code's bytes compared.
void CharacterForms::lookUpRow(unsigned char lead) {
  constexpr int kTrails = 188; // 0x40-0x7E and 0x80-0xFC
  unsigned char codes[2 * kTrails];
  int count = 0;
  for (int trail = 0x40; trail <= 0xFC; ++trail) {
    if (!ByteClass::isSjisTrail(static_cast<unsigned char>(trail))) continue;
    codes[2 * count] = lead;
    codes[2 * count + 1] = static_cast<unsigned char>(trail);
    ++count;
  }
  if (toUtf8_ == nullptr || back_ == nullptr) return;
  for (int start = 0; start < count;) {
    char utf8[4 * kTrails];
    char* in = reinterpret_cast<char*>(codes + 2 * start);
    std::size_t inLeft = static_cast<std::size_t>(2 * (count - start));
    char* next = utf8;
    std::size_t outLeft = sizeof utf8;
    ::iconv(toIconv(toUtf8_), &in, &inLeft, &next, &outLeft);
    ::iconv(toIconv(toUtf8_), nullptr, nullptr, nullptr, nullptr);
    const int converted = static_cast<int>(in - reinterpret_cast<char*>(codes + 2 * start)) / 2;
    const int utf8Length = static_cast<int>(next - utf8);
    // Where each code's character starts, and its length.
    int offsets[kTrails + 1];
    int characters = 0;
    for (int offset = 0; offset < utf8Length && characters < converted;) {
      const int length = sequenceLength(static_cast<unsigned char>(utf8[offset]));
      if (length == 0 || offset + length > utf8Length) break;
      offsets[characters++] = offset;
      offset += length;
      offsets[characters] = offset;
    }
    if (characters == converted && (converted == 0 || offsets[converted] == utf8Length)) {
      char again[2 * kTrails];
      char* backIn = utf8;
      std::size_t backInLeft = static_cast<std::size_t>(utf8Length);
      char* backNext = again;
      std::size_t backOutLeft = sizeof again;
      ::iconv(toIconv(back_), &backIn, &backInLeft, &backNext, &backOutLeft);
      ::iconv(toIconv(back_), nullptr, nullptr, nullptr, nullptr);
      const int againLength = static_cast<int>(backNext - again);
      // While every code came back as its own two bytes, the bytes stay aligned.
      for (int i = 0; i < converted && 2 * i + 1 < againLength; ++i) {
        const unsigned char* code = codes + 2 * (start + i);
        if (static_cast<unsigned char>(again[2 * i]) != code[0] ||
            static_cast<unsigned char>(again[2 * i + 1]) != code[1]) {
          break;
        }
        const int length = offsets[i + 1] - offsets[i];
        if (displayWidth(utf8 + offsets[i], length) < 1) continue;
        CharacterForm& form = doubleBytes_[(lead & 0x7F) << 8 | code[1]];
        form.kind = CharacterKind::exact;
        form.length = static_cast<unsigned char>(length);
        for (int b = 0; b < length; ++b) form.utf8[b] = utf8[offsets[i] + b];
      }
    }
    start += converted + 1; // past the code that stopped the call, if any
  }
}

TextDecoder::TextDecoder() : converter_(openConverter(TerminalEncoding::utf8, "CP932", "UTF-8")) {}

TextDecoder::~TextDecoder() { closeConverter(converter_); }

int TextDecoder::decode(const unsigned char* text, int count, unsigned char out[2], int& outCount) {
  outCount = 0;
  const int length = sequenceLength(text[0]);
  if (length == 0 || length > count) return 0;
  for (int i = 1; i < length; ++i) {
    if (!continues(text, i, text[i])) return 0;
  }
  if (length == 1) {
    out[0] = text[0];
    outCount = 1;
    return 1;
  }
  char converted[4];
  const int n = convertCharacter(converter_, text, length, converted, sizeof converted);
  if (n == 1 || n == 2) {
    for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(converted[i]);
    outCount = n;
  }
  return length;
}
