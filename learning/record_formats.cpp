/*
 * Turns sentence texts and word entries into fixed-width bytes and back, computes where a record
 * lies in its file, and tests and updates the sentence slots of an entry. Nothing here touches a
 * file or keeps state between calls. The functions that work on raw bytes use the offsets the
 * encoder writes to, so a change of layout has to reach them together.
 */
#include "learning/record_formats.h"

#include <cassert>

#include "text/sjis_text.h"

void encodeSentenceRecord(const char* text, unsigned char bytes[kSentenceRecordSize]) {
  const int length = SjisText::length(text, kSentenceRecordSize);
  for (int i = 0; i < kSentenceRecordSize; ++i) {
    // No byte of the text past its length is read, so the caller's buffer may end right after the
    // NUL.
    bytes[i] = i < length ? static_cast<unsigned char>(text[i]) : 0;
  }
}

// Sentence 1 gives 0 and sentence 40000 gives 2719932; 0 is not refused here and gives -68, before
// the start of the file.
std::int32_t sentenceOffset(std::uint16_t number) {
  return (static_cast<std::int32_t>(number) - 1) * kSentenceRecordSize;
}

std::int32_t wordEntryOffset(std::int32_t index) { return index * kWordEntrySize; }

WordEntry makeWordEntry(const char* word, std::uint16_t number) {
  assert(number <= kMaxSentences); // invariant 3: a sentence's number, or 0 for none
  WordEntry entry{};
  SjisText::copy(entry.word, kWordFieldSize, word);
  entry.sentenceNumbers[0] = number;
  return entry;
}

void encodeWordEntry(const WordEntry& entry, unsigned char bytes[kWordEntrySize]) {
  for (int i = 0; i < kWordFieldSize; ++i) bytes[i] = static_cast<unsigned char>(entry.word[i]);
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    const std::uint16_t number = entry.sentenceNumbers[slot];
    unsigned char* field = bytes + kSentenceNumbersOffset + kSentenceNumberSize * slot;
    field[0] = static_cast<unsigned char>(number & 0xFF);
    field[1] = static_cast<unsigned char>(number >> 8);
  }
  for (int i = 0; i < kReservedSize; ++i) bytes[kReservedOffset + i] = entry.reserved[i];
}

void decodeWordEntry(const unsigned char bytes[kWordEntrySize], WordEntry& entry) {
  for (int i = 0; i < kWordFieldSize; ++i) entry.word[i] = static_cast<char>(bytes[i]);
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    const unsigned char* field = bytes + kSentenceNumbersOffset + kSentenceNumberSize * slot;
    // The low byte comes first: 0x40 and 0x9C give 64 + 156 * 256 = 40000.
    entry.sentenceNumbers[slot] = static_cast<std::uint16_t>(field[0] | (field[1] << 8));
  }
  for (int i = 0; i < kReservedSize; ++i) entry.reserved[i] = bytes[kReservedOffset + i];
}

int wordLength(const WordEntry& entry) { return SjisText::length(entry.word, kMaxWordLength); }

int wordFieldLength(const unsigned char field[kWordFieldSize]) {
  return SjisText::length(reinterpret_cast<const char*>(field), kMaxWordLength);
}

int sentenceCount(const WordEntry& entry) {
  int count = 0;
  while (count < kSentenceSlots && entry.sentenceNumbers[count] != 0) ++count;
  return count;
}

int sentenceCountOfBytes(const unsigned char bytes[kWordEntrySize]) {
  // A bit for each empty slot, and one past the last: the first set bit is the count.
  unsigned empty = 1u << kSentenceSlots;
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    const unsigned char* number = bytes + kSentenceNumbersOffset + kSentenceNumberSize * slot;
    empty |= static_cast<unsigned>((number[0] | number[1]) == 0) << slot;
  }
  // The extra bit keeps the argument nonzero, as __builtin_ctz is undefined for 0; a full entry
  // gives 10. With slots 0 to 2 used and the others empty, bits 3 to 10 are set and the result is
  // 3.
  return __builtin_ctz(empty);
}

// Both searches stop at their first find. Numbers 5, 7, 0, 7 and then zeros give usedAfterEmpty 3,
// twiceLater 3 and twiceEarlier 1.
SlotFaults slotFaults(const WordEntry& entry) {
  SlotFaults faults;
  const std::uint16_t* numbers = entry.sentenceNumbers;
  const int firstEmpty = sentenceCount(entry);
  for (int slot = firstEmpty; slot < kSentenceSlots && faults.usedAfterEmpty < 0; ++slot) {
    if (numbers[slot] != 0) faults.usedAfterEmpty = slot;
  }
  for (int slot = 1; slot < kSentenceSlots && faults.twiceLater < 0; ++slot) {
    // Empty slots are skipped, since several zeros are no repetition.
    for (int earlier = 0; earlier < slot && numbers[slot] != 0; ++earlier) {
      if (numbers[earlier] == numbers[slot]) {
        faults.twiceEarlier = earlier;
        faults.twiceLater = slot;
        break;
      }
    }
  }
  for (const unsigned char byte : entry.reserved) faults.reservedNotZero |= byte != 0;
  return faults;
}

bool slotsAreWellFormed(const WordEntry& entry) {
  const SlotFaults faults = slotFaults(entry);
  return faults.usedAfterEmpty < 0 && faults.twiceLater < 0 && !faults.reservedNotZero;
}

bool addSentenceNumber(WordEntry& entry, std::uint16_t number) {
  // Invariant 3: a link names a sentence. Invariant 4 is kept where it held.
  assert(number >= 1 && number <= kMaxSentences);
  // Taken before the change, so that an entry that was already damaged does not trip the asserts
  // below.
  [[maybe_unused]] const bool wellFormed = slotsAreWellFormed(entry);
  // The first slot that is empty or holds the number already.
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    if (entry.sentenceNumbers[slot] == number) return false;
    if (entry.sentenceNumbers[slot] == 0) {
      entry.sentenceNumbers[slot] = number;
      assert(!wellFormed || slotsAreWellFormed(entry));
      return true;
    }
  }
  // Reached only when all ten slots hold other numbers. Going upwards, each number is copied
  // before its slot is overwritten: 1 to 10 with 11 added becomes 2 to 11.
  for (int slot = 1; slot < kSentenceSlots; ++slot) {
    entry.sentenceNumbers[slot - 1] = entry.sentenceNumbers[slot];
  }
  entry.sentenceNumbers[kSentenceSlots - 1] = number;
  assert(!wellFormed || slotsAreWellFormed(entry));
  return true;
}
