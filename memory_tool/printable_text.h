#pragma once
// Whether a text is printable Shift-JIS throughout, decided at the speed of reading it:
// check asks it of every sentence and every word of a memory, millions of characters.

#include "platform/console_codec.h"

// True exactly when invalidTextOffset(bytes, count, forms) < 0: every character of the
// `count` bytes, read as characterAt reads them, is printable. `readable` (at least
// `count`) is how many bytes from `bytes` on may be read; with room for whole 16-byte
// blocks around the text (a record in a scan buffer) it is tested a block at a time.
// Bytes past `count` never change the result.
bool isPrintableText(const unsigned char* bytes, int count, int readable, CharacterForms& forms);
