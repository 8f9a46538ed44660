#pragma once
// SjisText helpers: NUL-terminated Shift-JIS bytes in fixed buffers. Lengths are byte
// counts; comparisons are byte for byte and case-sensitive. Every function is bounded
// by the capacity it is given, so a damaged text without a terminator cannot run past
// its buffer.

namespace SjisText {

// Bytes before the first NUL, at most `capacity`.
int length(const char* text, int capacity);
// Bytes before the first NUL of a text known to be terminated (a built-in text, or one
// that a bounded operation terminated).
int length(const char* text);

// Copies at most capacity - 1 bytes and always terminates. Returns the bytes copied.
int copy(char* destination, int capacity, const char* source);
// Appends `text` at out[at], cut to capacity - 1 bytes in all, and terminates; `at`
// moves past what was appended.
void append(char* out, int capacity, int& at, const char* text);

// True when `text` (NUL-terminated) equals the `count` bytes at `bytes`.
bool equals(const char* text, const char* bytes, int count);
// True when the two NUL-terminated texts are the same.
bool equals(const char* a, const char* b);

// True when the `needleLength` bytes of `needle` occur contiguously in the first
// `haystackLength` bytes of `haystack`. An empty needle always occurs.
bool contains(const char* haystack, int haystackLength, const char* needle, int needleLength);

// True when the first `count` bytes of a and b are equal.
bool sameBytes(const char* a, const char* b, int count);

} // namespace SjisText
