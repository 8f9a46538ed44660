#pragma once
// The learning files and their fixed-width records. This is the one place that states
// the layout: records are encoded and decoded here, and read, appended and rewritten in
// record_io.h, which every reader and writer of talk and seeddict goes through.
//
// Invariants of the files on disk (held by the static_asserts below where the compiler
// can, and by the tests named after them in tests/unit/record_formats_test.cpp):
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
#include <limits>

inline constexpr char kSentenceFileName[] = "BUN.DAT";
inline constexpr char kIndexFileName[] = "MATRIX.DAT";
inline constexpr char kExclusionFileName[] = "JYOGAI.TNG";

inline constexpr int kSentenceRecordSize = 68;
inline constexpr int kMaxSentences = 40000;

inline constexpr int kWordEntrySize = 46;
inline constexpr int kWordFieldSize = 22;
inline constexpr int kMaxWordLength = kWordFieldSize - 1;
inline constexpr int kSentenceSlots = 10;
inline constexpr int kSentenceNumberSize = 2;
inline constexpr int kSentenceNumbersOffset = kWordFieldSize;
inline constexpr int kReservedOffset = kSentenceNumbersOffset + kSentenceSlots * kSentenceNumberSize;
inline constexpr int kReservedSize = 4;

inline constexpr int kExclusionReadLimit = 10000;
// The text, a NUL, and one more zero byte.
inline constexpr int kExclusionBufferSize = kExclusionReadLimit + 2;

// Invariant 1: the three fields fill an entry exactly.
static_assert(kReservedOffset + kReservedSize == kWordEntrySize);
// Invariant 3: every sentence number fits its 16-bit slot, and every record offset of a
// full BUN.DAT (and the offset just past it) fits the 32-bit offsets of the file layer.
static_assert(kMaxSentences <= std::numeric_limits<std::uint16_t>::max());
static_assert(std::int64_t{kMaxSentences} * kSentenceRecordSize <=
              std::numeric_limits<std::int32_t>::max());
// Invariant 4: the zero reserved word that ends a slot scan is at least one slot wide.
static_assert(kReservedSize >= kSentenceNumberSize);

// One record of BUN.DAT, as its bytes, with room for the terminator that readers add.
struct SentenceRecord {
  char text[kSentenceRecordSize + 1]; // the record's 68 bytes, then room for a NUL
};

// One record of MATRIX.DAT, decoded.
struct WordEntry {
  char word[kWordFieldSize];                     // the word, NUL-padded (at most 21 bytes)
  std::uint16_t sentenceNumbers[kSentenceSlots]; // its sentences, oldest first, 0 unused
  unsigned char reserved[kReservedSize] = {};    // zero (invariant 4)
};

// The record of a sentence as it goes to disk (invariant 2): the text up to its NUL, at
// most 68 bytes, then zeros. Whatever a buffer holds after the terminator (the line
// editor can leave a byte there) never reaches the file.
void encodeSentenceRecord(const char* text, unsigned char bytes[kSentenceRecordSize]);

// The offset of sentence `number` (1 to 40000) in BUN.DAT, in 32 bits (invariant 3).
std::int32_t sentenceOffset(std::uint16_t number);

// The offset of the entry with 0-based position `index` in MATRIX.DAT.
std::int32_t wordEntryOffset(std::int32_t index);

// A fresh entry: `word` (at most 21 bytes, zeros after it), `number` (0 to 40000) in
// slot 0 (none when it is 0), zeros everywhere else.
WordEntry makeWordEntry(const char* word, std::uint16_t number);

void encodeWordEntry(const WordEntry& entry, unsigned char bytes[kWordEntrySize]);
void decodeWordEntry(const unsigned char bytes[kWordEntrySize], WordEntry& entry);

// The length of an entry's word: up to its NUL, never more than 21 bytes, so a damaged
// field without a terminator is still read inside its 22 bytes.
int wordLength(const WordEntry& entry);
// The same length taken from the word field of an entry's bytes, without decoding it.
int wordFieldLength(const unsigned char field[kWordFieldSize]);

// The number of used sentence slots: those before the first empty one.
int sentenceCount(const WordEntry& entry);
// How an entry breaks invariant 4 (an entry read from a damaged file need not hold it);
// -1 and false where it holds.
struct SlotFaults {
  int usedAfterEmpty = -1;      // the first used slot after the first empty one
  int twiceLater = -1;          // the first slot whose number an earlier slot holds
  int twiceEarlier = -1;        // the first earlier slot that holds it
  bool reservedNotZero = false; // a reserved byte is not zero
};
SlotFaults slotFaults(const WordEntry& entry);
// Invariant 4 holds: the used slots come first, with no number twice, and the reserved
// bytes are zero.
bool slotsAreWellFormed(const WordEntry& entry);
// The same count taken from an entry's bytes, without decoding it (a scan of a million).
int sentenceCountOfBytes(const unsigned char bytes[kWordEntrySize]);

// Links `number` (1 to 40000) to the entry (invariant 4): into the first empty slot, or,
// when all ten hold other numbers, as the newest after dropping the oldest. False, with
// the entry unchanged, when it holds the number already.
bool addSentenceNumber(WordEntry& entry, std::uint16_t number);
