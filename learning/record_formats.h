#pragma once
// The learning files and their fixed-width records. This is the one place that states
// the layout; every reader and writer goes through these definitions.
//
// Invariants of the files on disk:
//  1. BUN.DAT is a sequence of 68-byte SentenceRecords and MATRIX.DAT a sequence of
//     46-byte WordEntries, with no header or trailer; the record count is the size
//     divided by the record size.
//  2. A sentence text shorter than 68 bytes is followed by a NUL and zeros up to the end
//     of its record; a text of 68 bytes has no terminator.
//  3. Sentence n (1-based) starts at offset (n - 1) * 68; valid numbers are 1 to 40000,
//     0 means none; BUN.DAT never holds more than 40000 records.
//  4. A WordEntry's used sentence slots are slots 0..k-1, oldest first, no number twice;
//     its reserved bytes are zero, so a scan for the first empty slot stops there.
//  5. Records are only appended (both files) or rewritten in place (WordEntries). The
//     start-up repair cuts a file back to its last whole record and does nothing else.
//  6. 16-bit numbers are little-endian, whatever the machine.

#include <cstdint>

inline constexpr char kSentenceFileName[] = "BUN.DAT";
inline constexpr char kIndexFileName[] = "MATRIX.DAT";
inline constexpr char kExclusionFileName[] = "JYOGAI.TNG";

inline constexpr int kSentenceRecordSize = 68;
inline constexpr int kMaxSentences = 40000;

inline constexpr int kWordEntrySize = 46;
inline constexpr int kWordFieldSize = 22;
inline constexpr int kMaxWordLength = kWordFieldSize - 1;
inline constexpr int kSentenceSlots = 10;
inline constexpr int kReservedSize = 4;

inline constexpr int kExclusionReadLimit = 10000;
inline constexpr int kExclusionBufferSize = 10002;

// One record of BUN.DAT, as its bytes, with room for the terminator that readers add.
struct SentenceRecord {
  char text[kSentenceRecordSize + 1];
};

// One record of MATRIX.DAT, decoded.
struct WordEntry {
  char word[kWordFieldSize];
  std::uint16_t sentenceNumbers[kSentenceSlots];
  unsigned char reserved[kReservedSize] = {};
};

void encodeWordEntry(const WordEntry& entry, unsigned char bytes[kWordEntrySize]);
void decodeWordEntry(const unsigned char bytes[kWordEntrySize], WordEntry& entry);

// The length of an entry's word: up to its NUL, never more than 21 bytes, so a damaged
// field without a terminator is still read inside its 22 bytes.
int wordLength(const WordEntry& entry);

// The number of used sentence slots: those before the first empty one.
int sentenceCount(const WordEntry& entry);
