/*
 * Turns field bytes into escaped text and back. Writing walks the bytes with characterAt, which
 * settles whether one or two belong together, and the requested form then decides between the
 * character and its escapes. Reading takes one escape or one UTF-8 character per step and appends
 * the bytes it stands for, stopping at the first problem.
 */
#include "memory_tool/record_text.h"

#include "memory_tool/number_text.h"
#include "memory_tool/text_output.h"

int invalidTextOffset(const unsigned char* bytes, int count, CharacterForms& forms) {
  int offset = 0;
  while (offset < count) {
    const CharacterForm* form = nullptr;
    const int length = characterAt(bytes + offset, count - offset, forms, form);
    if (form->kind == CharacterKind::none) return offset;
    offset += length;
  }
  return -1;
}

void writeText(TextOutput& out, const unsigned char* bytes, int count, CharacterForms& forms,
               TextForm form, bool everySpace) {
  const bool exported = form == TextForm::exported;
  int offset = 0;
  while (offset < count) {
    const unsigned char byte = bytes[offset];
    if (byte == 0) {
      if (!exported) return;
      out.put("\\0");
      // Past the first NUL even printable bytes are escaped: 41 00 42 is exported as A\0\x42,
      // while a listing stops after A.
      for (++offset; offset < count; ++offset) out.putEscapedByte(bytes[offset]);
      return;
    }
    // Tested only where a character starts: 0x5C as the trail byte of a printable pair was already
    // stepped over with its lead, so it is not doubled.
    if (byte == '\\') {
      out.put("\\\\");
      ++offset;
      continue;
    }
    if (byte == ' ') {
      if (exported && (everySpace || offset == 0 || offset == count - 1)) {
        out.putEscapedByte(byte);
      } else {
        out.put(' ');
      }
      ++offset;
      continue;
    }
    const CharacterForm* character = nullptr;
    const int length = characterAt(bytes + offset, count - offset, forms, character);
    // A listing also accepts characters that convert to UTF-8 but return as other bytes; the
    // export would lose the original code that way.
    const bool asItself = exported ? character->kind == CharacterKind::exact
                                   : character->kind != CharacterKind::none;
    if (!asItself) {
      // A code that does not come back as itself is escaped whole, both bytes.
      for (int i = 0; i < length; ++i) out.putEscapedByte(bytes[offset + i]);
    } else if (form == TextForm::shiftJisListing) {
      out.put(reinterpret_cast<const char*>(bytes + offset), length);
    } else {
      out.put(character->utf8, character->length);
    }
    offset += length;
  }
}

void writeExportedField(TextOutput& out, const unsigned char* bytes, int size,
                        CharacterForms& forms, bool everySpace) {
  // Zeros inside the field stay: 41 00 42 00 00 keeps three bytes. Trimming first also makes a
  // space just before the padding count as the text's end.
  int count = size;
  while (count > 0 && bytes[count - 1] == 0) --count;
  if (count == 0) {
    out.put("\\0");
    return;
  }
  writeText(out, bytes, count, forms, TextForm::exported, everySpace);
}

const char kMoreThanTheField[] = "more bytes than the field holds";
const char kNotUtf8[] = "bytes that are not UTF-8";

int readText(const char* text, int length, unsigned char* out, int capacity, TextDecoder& decoder,
             const char*& problem) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int count = 0;
  int offset = 0;
  while (offset < length) {
    unsigned char decoded[2];
    int decodedCount = 0;
    if (bytes[offset] == '\\') {
      // A backslash at the very end gives a kind that matches no escape, so value stays -1 and the
      // problem is reported.
      const char kind = offset + 1 < length ? text[offset + 1] : '\0';
      int value = -1;
      if (kind == '\\') {
        value = '\\';
        offset += 2;
      } else if (kind == '0') {
        value = 0;
        offset += 2;
      } else if (kind == 'x' && offset + 3 < length) {
        const int high = hexDigit(text[offset + 2]);
        const int low = hexDigit(text[offset + 3]);
        // For \x5C, 5 << 4 | 12 gives 0x5C; one bad digit leaves value at -1.
        if (high >= 0 && low >= 0) value = high << 4 | low;
        offset += 4;
      }
      if (value < 0) {
        problem = "a backslash that begins no escape (\\\\, \\0 or \\xHH)";
        return -1;
      }
      decoded[0] = static_cast<unsigned char>(value);
      decodedCount = 1;
    } else {
      const int used = decoder.decode(bytes + offset, length - offset, decoded, decodedCount);
      if (used == 0) {
        problem = kNotUtf8;
        return -1;
      }
      if (decodedCount == 0) {
        problem = "a character that has no Shift-JIS form";
        return -1;
      }
      offset += used;
    }
    // Checked before copying, so a double-byte character is never stored by half; characters read
    // earlier remain in out even on failure.
    if (count + decodedCount > capacity) {
      problem = kMoreThanTheField;
      return -1;
    }
    for (int i = 0; i < decodedCount; ++i) out[count++] = decoded[i];
  }
  return count;
}
