/*
 * Prints what the pair holds: its statistics, a range of sentences, word entries with or without
 * their sentences, and the places where a text occurs. Each command opens the pair, walks one or
 * both files record by record, closes the pair and ends in finish, which flushes tool.out and
 * settles the status. A scan stopped by a failed read leaves through failedRead instead, which
 * does the closing itself. Record numbers are counted from 1 as the scan passes the records.
 */
#include "memory_tool/memory_listing.h"

#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "learning/record_io.h"
#include "platform/file_system.h"
#include "text/byte_class.h"
#include "text/sjis_text.h"

namespace {

void putPadded(TextOutput& out, std::int64_t number, int width) {
  int digits = 1;
  // Counts the decimal digits: 12 gives 2, so a width of 5 puts three spaces before it. Zero has
  // one digit, and a number wider than the column is printed whole, without padding.
  for (std::int64_t rest = number; rest >= 10; rest /= 10) ++digits;
  for (int i = digits; i < width; ++i) out.put(' ');
  out.putNumber(number);
}

// "   12  text"
void putSentenceLine(MemoryTool& tool, std::int64_t number, const unsigned char* record,
                     int indent) {
  for (int i = 0; i < indent; ++i) tool.out.put(' ');
  putPadded(tool.out, number, 5);
  tool.out.put("  ");
  writeShownText(tool, tool.out, record, sentenceTextLength(record));
  tool.out.put('\n');
}

const unsigned char* wordBytes(const WordEntry& entry) {
  return reinterpret_cast<const unsigned char*>(entry.word);
}

// "word<TAB>4 5 6": the numbers that talk uses, those before the first empty slot.
void putEntryLine(MemoryTool& tool, const WordEntry& entry) {
  writeShownText(tool, tool.out, wordBytes(entry), wordLength(entry));
  tool.out.put('\t');
  // Slots from this count on are not printed, whatever they hold.
  const int used = sentenceCount(entry);
  for (int slot = 0; slot < used; ++slot) {
    if (slot > 0) tool.out.put(' ');
    tool.out.putNumber(entry.sentenceNumbers[slot]);
  }
  tool.out.put('\n');
}

void putLinkedSentences(MemoryTool& tool, const PairForReading& pair, const WordEntry& entry) {
  const int used = sentenceCount(entry);
  for (int slot = 0; slot < used; ++slot) {
    char text[kSentenceRecordSize + 1];
    const std::uint16_t number = entry.sentenceNumbers[slot];
    // The sentence is read into a buffer of its own, since the index scan in showWords is still
    // under way. A link whose number yields no sentence keeps its line, so the output has one line
    // per used slot, in slot order.
    if (readSentence(tool.fileSystem, pair.sentenceFile, number, text) == 1) {
      putSentenceLine(tool, number, reinterpret_cast<const unsigned char*>(text), 2);
    } else {
      tool.out.put("  ");
      putPadded(tool.out, number, 5);
      tool.out.put("  (no such sentence)\n");
    }
  }
}

// The end of a listing: the status, or kStatusError when the output could not be written.
int finish(MemoryTool& tool, int status) {
  // Output is buffered, so a write error may show only at this flush; it overrides the status the
  // command had reached.
  if (!tool.out.flush()) {
    reportError(tool, "cannot write the output");
    return kStatusError;
  }
  return status;
}

// After a scan that ended at a failed read: what was listed is not all there is.
int failedRead(MemoryTool& tool, PairForReading& pair, const char* file) {
  // Flushed first, so that the lines already listed come out before the error. The pair is closed
  // here, and callers return at once without closing it again.
  tool.out.flush();
  closePair(tool, pair);
  reportError(tool, "cannot read ", file);
  return kStatusError;
}

bool sameWord(const WordEntry& entry, const unsigned char* word, int length) {
  // The lengths are compared first, so a word that merely begins with the other does not match,
  // and sameBytes stays within both.
  return wordLength(entry) == length &&
         SjisText::sameBytes(entry.word, reinterpret_cast<const char*>(word), length);
}

// Whether `text` occurs in `bytes` starting on a character boundary.
bool holdsText(const unsigned char* bytes, int count, const unsigned char* text, int length) {
  int offset = 0;
  // A text longer than the bytes is refused without a comparison; an empty one matches at offset
  // 0.
  while (offset + length <= count) {
    int i = 0;
    while (i < length && bytes[offset + i] == text[i]) ++i;
    if (i == length) return true;
    // Only a lead byte followed by a valid trail is stepped over as two bytes. A stray lead byte
    // takes one step, so the character after it is still compared.
    const bool pair = ByteClass::isSjisLead(bytes[offset]) && offset + 1 < count &&
                      ByteClass::isSjisTrail(bytes[offset + 1]);
    offset += pair ? 2 : 1;
  }
  return false;
}

} // namespace

int showStats(MemoryTool& tool) {
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return kStatusError;
  std::int64_t sentences = 0;
  {
    RecordScan scan(tool.fileSystem, pair.sentenceFile, kSentenceRecordSize, toolScanBuffer());
    while (scan.next() != nullptr) ++sentences;
    if (scan.failed()) return failedRead(tool, pair, kSentenceFileName);
  }
  std::int64_t entries = 0;
  std::int64_t links = 0;
  std::int64_t unlinked = 0;
  std::int64_t full = 0;
  {
    RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
    while (const unsigned char* bytes = scan.next()) {
      // Counted straight from the record's bytes, without decoding the entry. Entries with 0, 3
      // and 10 used slots add up to 3 entries, 13 links, 1 unlinked and 1 full; the comparisons
      // below add 1 when true.
      const int used = sentenceCountOfBytes(bytes);
      ++entries;
      links += used;
      unlinked += used == 0;
      full += used == kSentenceSlots;
    }
    if (scan.failed()) return failedRead(tool, pair, kIndexFileName);
  }
  // From here on only the counts and the sizes kept in pair are needed.
  closePair(tool, pair);

  TextOutput& out = tool.out;
  out.put("sentences: ");
  out.putNumber(sentences);
  out.put(" of ");
  out.putNumber(kMaxSentences);
  out.put("\nword entries: ");
  out.putNumber(entries);
  out.put("\nlinks: ");
  out.putNumber(links);
  out.put("\nwords with no link: ");
  out.putNumber(unlinked);
  out.put("\nentries with all ten slots used: ");
  out.putNumber(full);
  out.put("\nBUN.DAT: ");
  out.putNumber(pair.sentenceSize);
  out.put(" bytes\nMATRIX.DAT: ");
  out.putNumber(pair.indexSize);
  out.put(" bytes\ntorn tail: ");
  // The bytes after the last whole record: a size that is a multiple of the record size leaves 0.
  // Each file has its own record size and so its own tail.
  const int sentenceTail = pair.sentenceSize % kSentenceRecordSize;
  const int indexTail = pair.indexSize % kWordEntrySize;
  if (sentenceTail == 0 && indexTail == 0) {
    out.put("none\n");
  } else {
    if (sentenceTail != 0) {
      out.put("BUN.DAT ");
      out.putNumber(sentenceTail);
      out.put(" bytes");
      // The comma is put only when both files have a tail, as in "BUN.DAT 7 bytes, MATRIX.DAT 3
      // bytes".
      if (indexTail != 0) out.put(", ");
    }
    if (indexTail != 0) {
      out.put("MATRIX.DAT ");
      out.putNumber(indexTail);
      out.put(" bytes");
    }
    out.put(" (cut at the next start of talk)\n");
  }
  return finish(tool, kStatusSuccess);
}

int showSentences(MemoryTool& tool, std::int64_t from, std::int64_t to) {
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return kStatusError;
  RecordScan scan(tool.fileSystem, pair.sentenceFile, kSentenceRecordSize, toolScanBuffer());
  std::int64_t number = 0;
  while (const unsigned char* bytes = scan.next()) {
    ++number;
    // Records before the range are still read and counted, as the number comes from the scan. With
    // from 3 and to 5, records 1 and 2 are passed over and the sixth ends the loop; a to of 0
    // means no upper end.
    if (number < from) continue;
    if (to != 0 && number > to) break;
    unsigned char record[kSentenceRecordSize + 1];
    for (int i = 0; i < kSentenceRecordSize; ++i) record[i] = bytes[i];
    // The copy has one byte more than a record, so that a text filling the whole record is still
    // followed by a zero.
    record[kSentenceRecordSize] = 0;
    putSentenceLine(tool, number, record, 0);
  }
  if (scan.failed()) return failedRead(tool, pair, kSentenceFileName);
  closePair(tool, pair);
  return finish(tool, kStatusSuccess);
}

int showWords(MemoryTool& tool, const unsigned char (*words)[32], const int* lengths, int count,
              bool withSentences) {
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return kStatusError;
  // Static, so the marks of an earlier call must be cleared first. The count must not exceed
  // kMaxNamedWords, the size of this array.
  static bool seen[kMaxNamedWords];
  for (int i = 0; i < count; ++i) seen[i] = false;
  RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
  while (const unsigned char* bytes = scan.next()) {
    WordEntry entry;
    decodeWordEntry(bytes, entry);
    // With no words named, every entry is listed.
    bool wanted = count == 0;
    for (int i = 0; i < count; ++i) {
      // The loop does not stop at a match, so a word named twice is marked seen at both places.
      // Entries that repeat a word are each listed.
      if (sameWord(entry, words[i], lengths[i])) seen[i] = wanted = true;
    }
    if (!wanted) continue;
    if (withSentences) {
      writeShownText(tool, tool.out, wordBytes(entry), wordLength(entry));
      tool.out.put('\n');
      putLinkedSentences(tool, pair, entry);
    } else {
      putEntryLine(tool, entry);
    }
  }
  if (scan.failed()) return failedRead(tool, pair, kIndexFileName);
  closePair(tool, pair);
  // The listing is flushed before the missing words are named on tool.errors.
  int status = finish(tool, kStatusSuccess);
  for (int i = 0; i < count; ++i) {
    if (seen[i]) continue;
    writeShownText(tool, tool.errors, words[i], lengths[i]);
    tool.errors.put(": no such word\n");
    tool.errors.flush();
    // A missing word turns only a success into kStatusFound; a failed write keeps its
    // kStatusError.
    if (status == kStatusSuccess) status = kStatusFound;
  }
  return status;
}

int findText(MemoryTool& tool, const unsigned char* text, int length) {
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return kStatusError;
  bool found = false;
  {
    RecordScan scan(tool.fileSystem, pair.sentenceFile, kSentenceRecordSize, toolScanBuffer());
    std::int64_t number = 0;
    while (const unsigned char* bytes = scan.next()) {
      ++number;
      // The number has already gone up, so sentences without the text count too and the printed
      // number is the record's place in the file.
      if (!holdsText(bytes, sentenceTextLength(bytes), text, length)) continue;
      unsigned char record[kSentenceRecordSize + 1];
      for (int i = 0; i < kSentenceRecordSize; ++i) record[i] = bytes[i];
      record[kSentenceRecordSize] = 0;
      putSentenceLine(tool, number, record, 0);
      found = true;
    }
    if (scan.failed()) return failedRead(tool, pair, kSentenceFileName);
  }
  // No entry can equal a text longer than the longest word, so the index is left unread then.
  if (length <= kMaxWordLength) {
    RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
    std::int64_t number = 0;
    while (const unsigned char* bytes = scan.next()) {
      ++number;
      WordEntry entry;
      decodeWordEntry(bytes, entry);
      if (!sameWord(entry, text, length)) continue;
      tool.out.put("word entry ");
      tool.out.putNumber(number);
      tool.out.put(": ");
      putEntryLine(tool, entry);
      found = true;
    }
    if (scan.failed()) return failedRead(tool, pair, kIndexFileName);
  }
  closePair(tool, pair);
  // The statuses read the other way round here: a match gives kStatusSuccess, and kStatusFound
  // says that neither file had one.
  return finish(tool, found ? kStatusSuccess : kStatusFound);
}
