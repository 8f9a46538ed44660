#include "learning/record_formats.h"

#include "text/sjis_text.h"

void encodeWordEntry(const WordEntry& entry, unsigned char bytes[kWordEntrySize]) {
  for (int i = 0; i < kWordFieldSize; ++i) bytes[i] = static_cast<unsigned char>(entry.word[i]);
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    const std::uint16_t number = entry.sentenceNumbers[slot];
    bytes[kWordFieldSize + 2 * slot] = static_cast<unsigned char>(number & 0xFF);
    bytes[kWordFieldSize + 2 * slot + 1] = static_cast<unsigned char>(number >> 8);
  }
  for (int i = 0; i < kReservedSize; ++i) {
    bytes[kWordFieldSize + 2 * kSentenceSlots + i] = entry.reserved[i];
  }
}

void decodeWordEntry(const unsigned char bytes[kWordEntrySize], WordEntry& entry) {
  for (int i = 0; i < kWordFieldSize; ++i) entry.word[i] = static_cast<char>(bytes[i]);
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    entry.sentenceNumbers[slot] = static_cast<std::uint16_t>(
        bytes[kWordFieldSize + 2 * slot] | (bytes[kWordFieldSize + 2 * slot + 1] << 8));
  }
  for (int i = 0; i < kReservedSize; ++i) {
    entry.reserved[i] = bytes[kWordFieldSize + 2 * kSentenceSlots + i];
  }
}

int wordLength(const WordEntry& entry) { return SjisText::length(entry.word, kMaxWordLength); }

int sentenceCount(const WordEntry& entry) {
  int count = 0;
  while (count < kSentenceSlots && entry.sentenceNumbers[count] != 0) ++count;
  return count;
}
