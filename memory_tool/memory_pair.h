#pragma once
// The pair as the read-only subcommands see it: opened for reading only, never locked
// (a talk may be running; a record it is rewriting reads as old or new), and not at all
// while a replacement is pending or when one replaced the pair while it was opened.
// Export opens it so too, under the memory's lock.

#include <cstdint>

#include "learning/record_formats.h"
#include "learning/record_scan.h"

struct MemoryTool;

struct PairForReading {
  int sentenceFile = -1; // BUN.DAT, open for reading; -1: not open
  int indexFile = -1; // MATRIX.DAT, likewise
  std::int32_t sentenceSize = 0; // BUN.DAT's bytes when it was opened
  std::int32_t indexSize = 0; // MATRIX.DAT's
};

// 0 with both files open, one pair; kStatusError after its message (a pending
// replacement, a file that cannot be opened or measured, a pair replaced meanwhile),
// with nothing left open.
int openPairForReading(MemoryTool& tool, PairForReading& pair);
void closePair(MemoryTool& tool, PairForReading& pair);

// The one scan window of the tool: subcommands run one scan at a time.
ScanBuffer& toolScanBuffer();

// The text length of a sentence record as talk reads it: up to its NUL, at most 68.
int sentenceTextLength(const unsigned char* record);
