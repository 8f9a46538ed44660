#pragma once
// What the console codec and the character forms share: one character converted through
// iconv, the rules of a well-formed UTF-8 sequence, and the columns a UTF-8 terminal
// gives to a text.

// An iconv converter from `from` to `to`, or nullptr when there is none.
void* openConverter(const char* to, const char* from);
void closeConverter(void* converter); // nullptr: nothing

// Converts one whole character; returns the number of bytes written, or -1 when the
// character has no form in the target encoding (or there is no converter).
int convertCharacter(void* converter, const unsigned char* bytes, int count, char* out,
                     int capacity);

// Converts `count` bytes as far as they go: up to the first character without a form, or
// as much as `out` holds. Returns the bytes written, with the bytes converted in `used`.
int convertRun(void* converter, const unsigned char* bytes, int count, char* out, int capacity,
               int& used);

// The number of bytes of a UTF-8 sequence that starts with `byte`; 0 for a byte that
// cannot start one (a continuation byte, 0xC0 0xC1 which only start overlong forms,
// 0xF5-0xFF which start forms above U+10FFFF).
int utf8SequenceLength(unsigned char byte);

// Whether `byte` may follow the `count` bytes of a sequence collected so far. The second
// byte narrows the range for the lead bytes whose plain range would admit overlong forms
// (E0, F0), surrogates (ED) or code points above U+10FFFF (F4).
bool utf8Continues(const unsigned char* pending, int count, unsigned char byte);

// The columns a UTF-8 terminal gives to the well-formed UTF-8 `text`; -1 if any part is
// not printable. Taken from wcwidth under a UTF-8 LC_CTYPE of our own, because the
// process itself may run in the plain C locale.
int displayWidth(const char* text, int count);
