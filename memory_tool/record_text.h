#pragma once
// The bytes of a record field as text, and back. One set of escapes serves the listings
// and the export file:
//   \\      the backslash itself
//   \0      a NUL byte (the end of a text; in the export, what follows it is all \xHH)
//   \xHH    any other byte that is not part of a printable character
// A listing shows a text up to its NUL, every printable Shift-JIS character as itself.
// The export writes every byte, and a character as UTF-8 only when UTF-8 gives back
// the same bytes; a space it relies on (at either end of a text, anywhere in a word)
// is \x20, so that no editor or line split can lose it.

#include "platform/character_forms.h"

class TextOutput;

enum class TextForm {
  utf8Listing,     // shown on a UTF-8 terminal
  shiftJisListing, // shown on a Shift-JIS terminal: the bytes themselves
  exported,        // the export file (UTF-8)
};

// The character at the start of `bytes` (count > 0): its length, 2 for a double-byte
// code and 1 otherwise, and its form (kind none for a byte that begins no printable
// character: a control byte, a lone lead byte, an unassigned code).
inline int characterAt(const unsigned char* bytes, int count, CharacterForms& forms,
                       const CharacterForm*& form) {
  const unsigned char byte = bytes[0];
  if (byte >= 0x81 && count > 1) {
    const CharacterForm& pair = forms.pair(byte, bytes[1]);
    if (pair.kind != CharacterKind::none) {
      form = &pair;
      return 2;
    }
  }
  form = &forms.single(byte);
  return 1;
}

// The offset of the first byte of `count` that is not part of a printable Shift-JIS
// character, or -1 when there is none.
int invalidTextOffset(const unsigned char* bytes, int count, CharacterForms& forms);

// Writes `count` bytes in the given form. `everySpace`: in the export, every space is
// escaped (a word), not only one at either end (a sentence).
void writeText(TextOutput& out, const unsigned char* bytes, int count, CharacterForms& forms,
               TextForm form, bool everySpace = false);

// A whole field of a record in the export: its bytes without the zeros that end it (a
// field of zeros only is "\0"), which reading pads back.
void writeExportedField(TextOutput& out, const unsigned char* bytes, int size,
                        CharacterForms& forms, bool everySpace);

// readText's problems when the text does not fit, and when it is not UTF-8.
extern const char kMoreThanTheField[];
extern const char kNotUtf8[];

// Reads text in the exported form (or typed by a person: any UTF-8 character with a
// Shift-JIS form) into at most `capacity` bytes. The byte count, or -1 with `problem`
// saying why.
int readText(const char* text, int length, unsigned char* out, int capacity, TextDecoder& decoder,
             const char*& problem);
