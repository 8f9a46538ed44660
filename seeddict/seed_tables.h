#pragma once
// The seed memory of a fresh pair of learning files. Each table is closed by an all-zero
// row.

#include "learning/record_formats.h"

inline constexpr int kSeedSentenceRowSize = 70;

extern const char seedSentences[][kSeedSentenceRowSize];
extern const WordEntry seedWordEntries[];
