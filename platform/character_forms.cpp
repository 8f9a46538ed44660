#include "platform/character_forms.h"

#include "platform/character_conversion.h"
#include "text/byte_class.h"

CharacterForms::CharacterForms()
    : toUtf8_(openConverter("UTF-8", "CP932")),
      back_(openConverter("CP932", "UTF-8")) {}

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
    int used = 0;
    const int utf8Length = convertRun(toUtf8_, codes + 2 * start, 2 * (count - start), utf8,
                                      sizeof utf8, used);
    const int converted = used / 2;
    // Where each code's character starts, and its length.
    int offsets[kTrails + 1];
    int characters = 0;
    for (int offset = 0; offset < utf8Length && characters < converted;) {
      const int length = utf8SequenceLength(static_cast<unsigned char>(utf8[offset]));
      if (length == 0 || offset + length > utf8Length) break;
      offsets[characters++] = offset;
      offset += length;
      offsets[characters] = offset;
    }
    if (characters == converted && (converted == 0 || offsets[converted] == utf8Length)) {
      char again[2 * kTrails];
      int backUsed = 0;
      const int againLength =
          convertRun(back_, reinterpret_cast<const unsigned char*>(utf8), utf8Length, again,
                     sizeof again, backUsed);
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

TextDecoder::TextDecoder() : converter_(openConverter("CP932", "UTF-8")) {}

TextDecoder::~TextDecoder() { closeConverter(converter_); }

int TextDecoder::decode(const unsigned char* text, int count, unsigned char out[2], int& outCount) {
  outCount = 0;
  const int length = utf8SequenceLength(text[0]);
  if (length == 0 || length > count) return 0;
  for (int i = 1; i < length; ++i) {
    if (!utf8Continues(text, i, text[i])) return 0;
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
