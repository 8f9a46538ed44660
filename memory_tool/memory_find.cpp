/*
 * Searches both files of the pair for one text and lists each hit as it is met. The typed argument
 * is first brought to the spacing of stored text, in place, and the result is what both scans
 * compare. Sentences match when they contain the text, word entries only when the whole word
 * equals it. The scans run one after the other, each in its own block, since both take
 * toolScanBuffer().
 */
#include "memory_tool/memory_find.h"

#include <cstdint>

#include "learning/record_formats.h"
#include "memory_tool/command_arguments.h"
#include "memory_tool/listing_lines.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "text/byte_class.h"
#include "text/sjis_character.h"

namespace {

// Whether `text` occurs in `bytes` starting on a character boundary.
bool holdsText(const unsigned char* bytes, int count, const unsigned char* text, int length) {
  int offset = 0;
  while (offset + length <= count) {
    int i = 0;
    while (i < length && bytes[offset + i] == text[i]) ++i;
    if (i == length) return true;
    // Stepping by whole characters keeps a trail byte from passing for a character: in the pair 83
    // 5C, a search for the single byte 5C is not tried at the second byte.
    offset += SjisText::characterLength(bytes, offset, count);
  }
  return false;
}

// The text as talk stores what is typed: every space, the full-width one too, is one
// ASCII space, and a run of them one. The new length.
int spacedAsTalkStoresIt(unsigned char* text, int length) {
  // Writing in place is safe because no step writes more bytes than it reads, so write never
  // passes read. "a", a full-width space, a space and "b" are 5 bytes and become the 3 of "a b".
  int write = 0;
  for (int read = 0; read < length;) {
    const int size = SjisText::characterLength(text, read, length);
    const bool space =
        size == 2 ? SjisText::isFullWidthSpaceAt(reinterpret_cast<const char*>(text), read, length)
                  : ByteClass::isSpace(text[read]);
    if (space) {
      if (write == 0 || text[write - 1] != ' ') text[write++] = ' ';
    } else {
      for (int i = 0; i < size; ++i) text[write++] = text[read + i];
    }
    read += size;
  }
  return write;
}

} // namespace

int runFind(MemoryTool& tool, const CommandArguments& arguments) {
  // The longest text a record holds, before its spaces are made one.
  unsigned char text[2 * kSentenceRecordSize + 1];
  int length = readArgument(tool, arguments.operands[0], text, 2 * kSentenceRecordSize);
  if (length < 0) return kStatusError;
  length = spacedAsTalkStoresIt(text, length);
  // Text of spaces alone comes out as one space and is searched for. Length 0 would match at the
  // start of every sentence.
  if (length == 0) return reportUsageError(tool, "find: the TEXT is empty");
  return findText(tool, text, length);
}

int findText(MemoryTool& tool, const unsigned char* text, int length) {
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return kStatusError;
  bool found = false;
  {
    RecordScan scan(tool.fileSystem, pair.sentenceFile, kSentenceRecordSize, toolScanBuffer());
    std::int64_t number = 0;
    while (const unsigned char* record = scan.next()) {
      // Counted before the test, so that the number is the record's place in the file, from 1.
      ++number;
      if (!holdsText(record, sentenceTextLength(record), text, length)) continue;
      putSentenceLine(tool, number, record, 0);
      found = true;
    }
    if (scan.failed()) return failedListingRead(tool, pair, kSentenceFileName);
  }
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
    if (scan.failed()) return failedListingRead(tool, pair, kIndexFileName);
  }
  closePair(tool, pair);
  // The message below depends on the status handed back, not on `found` alone.
  const int status = finishListing(tool, found ? kStatusSuccess : kStatusFound);
  if (status == kStatusFound) {
    ToolMessage(tool)
        .text("find: nothing in ")
        .text(kSentenceFileName)
        .text(" or ")
        .text(kIndexFileName)
        .text(" holds ")
        .shown(text, length)
        .end();
  }
  return status;
}
