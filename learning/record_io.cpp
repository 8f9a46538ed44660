/*
 * Moves single records between memory and an open file, at offsets worked out from a sentence
 * number or from the file's size. The append functions count the whole records first and then use
 * the same positioned write as a rewrite. Counting and writing are separate steps, so no other
 * writer may append in between.
 */
#include "learning/record_io.h"

#include <cassert>

#include "platform/file_system.h"

std::int32_t countRecords(FileSystem& fileSystem, int handle, int recordSize) {
  const std::int32_t size = fileSystem.size(handle);
  // The division drops a torn tail: 150 bytes of 68-byte records count as 2. A negative size is
  // tested first, because -1 / 68 is 0 and would pass for an empty file.
  return size < 0 ? -1 : size / recordSize;
}

int readSentence(FileSystem& fileSystem, int handle, std::uint16_t number, char* text) {
  SentenceRecord record;
  const bool whole = fileSystem.readAt(handle, record.text, kSentenceRecordSize,
                                       sentenceOffset(number)) == kSentenceRecordSize;
  if (whole) {
    for (int i = 0; i < kSentenceRecordSize; ++i) text[i] = record.text[i];
  }
  // Written after a failed read too, so the text is terminated in either case.
  text[kSentenceRecordSize] = '\0';
  return whole ? 1 : 0;
}

int writeSentence(FileSystem& fileSystem, int handle, std::uint16_t number, const char* text) {
  assert(number >= 1 && number <= kMaxSentences); // invariant 3: a valid number, a valid offset
  unsigned char bytes[kSentenceRecordSize];
  encodeSentenceRecord(text, bytes);
  return fileSystem.writeAt(handle, bytes, kSentenceRecordSize, sentenceOffset(number)) ==
                 kSentenceRecordSize
             ? 0
             : -1;
}

int appendSentence(FileSystem& fileSystem, int handle, const char* text) {
  const std::int32_t count = countRecords(fileSystem, handle, kSentenceRecordSize);
  if (count < 0) return -1;
  // Tested before the cast: the new number is then at most 40000 and fits 16 bits.
  if (count >= kMaxSentences) return 0;
  const auto number = static_cast<std::uint16_t>(count + 1);
  return writeSentence(fileSystem, handle, number, text) == 0 ? number : -1;
}

int writeWordEntry(FileSystem& fileSystem, int handle, std::int32_t offset,
                   const WordEntry& entry) {
  // Invariants 1 and 5: an entry goes into a place of its own, never across two.
  assert(offset >= 0 && offset % kWordEntrySize == 0);
  unsigned char bytes[kWordEntrySize];
  encodeWordEntry(entry, bytes);
  return fileSystem.writeAt(handle, bytes, kWordEntrySize, offset) == kWordEntrySize ? 0 : -1;
}

int readTornTail(FileSystem& fileSystem, int handle, int recordSize, std::int32_t size,
                 unsigned char* bytes) {
  // For 100 bytes of 46-byte entries, whole is 92 and the tail is 8 bytes.
  const std::int32_t whole = size / recordSize * recordSize;
  const int count = static_cast<int>(size - whole);
  if (count == 0) return 0;
  return fileSystem.readAt(handle, bytes, count, whole) == count ? count : -1;
}

int appendWordEntry(FileSystem& fileSystem, int handle, const WordEntry& entry,
                    std::int32_t* offset) {
  const std::int32_t count = countRecords(fileSystem, handle, kWordEntrySize);
  if (count < 0) return -1;
  // The highest count let through is 46684426: its entry starts at 2147483596 and ends at
  // 2147483642, still within 32 bits.
  if (count > (INT32_MAX - kWordEntrySize) / kWordEntrySize) return -1; // past 32-bit offsets
  if (offset != nullptr) *offset = wordEntryOffset(count);
  return writeWordEntry(fileSystem, handle, wordEntryOffset(count), entry);
}
