#pragma once
// The seed memory of a fresh pair of learning files. Each table is closed by an all-zero
// row.

#include "learning/record_formats.h"

// A seed sentence row: a record's 68 bytes and room for a terminator, so that a text of
// the full 68 bytes could still stand in the table as a C string.
inline constexpr int kSeedSentenceRowSize = kSentenceRecordSize + 2;

extern const char seedSentences[][kSeedSentenceRowSize];
extern const WordEntry seedWordEntries[];
