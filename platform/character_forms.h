#pragma once
// Shift-JIS characters as whole texts show them, not keys or screen rows: the memory
// tool's listings and its export, and the UTF-8 it reads back. Both go through iconv
// (CP932, Windows-31J), as the console does.

// What a Shift-JIS character is outside the screen: `none` for a byte or code that a
// terminal cannot show (a control byte, an unassigned code, a lone lead byte); `shown`
// for one it can show but whose UTF-8 form does not come back as the same bytes (CP932
// has codes in two places: 0x8790 and 0x81E0 both become U+2252); `exact` for one that
// comes back as itself. `unknown`: not looked up yet.
enum class CharacterKind : unsigned char { unknown, none, shown, exact };

struct CharacterForm {
  CharacterKind kind; // how the terminal can show it
  unsigned char length; // of utf8
  char utf8[4]; // its UTF-8 bytes, when it is shown
};

// Every character's form, each converted once on first use and then a table look-up, so
// that a listing of a million records costs no more conversions than a short one. The
// first pair looked up in a row (one lead byte) converts the whole row in a few calls.
class CharacterForms {
public:
  CharacterForms();
  ~CharacterForms();
  CharacterForms(const CharacterForms&) = delete;
  CharacterForms& operator=(const CharacterForms&) = delete;

  // A single byte: printable ASCII, half-width katakana, or none.
  const CharacterForm& single(unsigned char byte) {
    CharacterForm& form = singleBytes_[byte];
    if (form.kind == CharacterKind::unknown) lookUp(form, &byte, 1);
    return form;
  }
  // A lead byte and a trail byte (none when they are not).
  const CharacterForm& pair(unsigned char lead, unsigned char trail) {
    CharacterForm& form = doubleBytes_[(lead & 0x7F) << 8 | trail];
    if (form.kind == CharacterKind::unknown) {
      const unsigned char code[2] = {lead, trail};
      lookUp(form, code, 2);
    }
    return form;
  }

private:
  void lookUp(CharacterForm& form, const unsigned char* code, int count);
  void lookUpRow(unsigned char lead);

  void* toUtf8_; // CP932 to UTF-8
  void* back_; // UTF-8 to CP932, to tell an exact form
  CharacterForm singleBytes_[256] = {}; // by byte
  CharacterForm doubleBytes_[128 * 256] = {}; // by (lead - 0x80) << 8 | trail
  bool rowsConverted_[128] = {};              // by lead - 0x80
};

// UTF-8 text to Shift-JIS, one character at a time, telling apart what a key decoder
// silently drops: malformed UTF-8, and characters without a Shift-JIS form.
class TextDecoder {
public:
  TextDecoder();
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // The character at the start of `text` (count > 0): returns its length in bytes and
  // puts its 1 or 2 Shift-JIS bytes into `out` (`outCount`; 0 when it has no form), or
  // returns 0 when the bytes there are not well-formed UTF-8.
  int decode(const unsigned char* text, int count, unsigned char out[2], int& outCount);

private:
  void* converter_; // CP932 to UTF-8
};
