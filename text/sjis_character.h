#pragma once
// One character of Shift-JIS text: how many bytes it takes where it stands, and the few
// characters and bytes that the programs treat alike wherever they meet them.
//
// A text is read from its start: the character at `at` is a double-byte one when a lead
// byte there is followed by a trail byte inside the text, else a single byte. Walked this
// way from offset 0, a lone lead byte counts alone and a pair is never split.

namespace SjisText {

// The full-width space, U+3000.
inline constexpr unsigned char kFullWidthSpace[2] = {0x81, 0x40};

// 2 when the character at `at` of the `count` bytes of `text` (at < count) is a lead
// byte followed by a trail byte, else 1.
int characterLength(const char* text, int at, int count);
int characterLength(const unsigned char* text, int at, int count);
// The same in a NUL-terminated text: the NUL is no trail byte.
int characterLength(const char* text, int at);

// Whether the `count` bytes of `text` hold the full-width space at `at` (at < count).
bool isFullWidthSpaceAt(const char* text, int at, int count);

// A byte no terminal may be given raw: below 0x20, or DEL (0x7F).
constexpr bool isControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

} // namespace SjisText
