#include "memory_tool/memory_find.h"

#include <cstdint>

#include "learning/record_formats.h"
#include "memory_tool/listing_lines.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "text/sjis_character.h"

namespace {

// Whether `text` occurs in `bytes` starting on a character boundary.
bool holdsText(const unsigned char* bytes, int count, const unsigned char* text, int length) {
  int offset = 0;
  while (offset + length <= count) {
    int i = 0;
    while (i < length && bytes[offset + i] == text[i]) ++i;
    if (i == length) return true;
    offset += SjisText::characterLength(bytes, offset, count);
  }
  return false;
}

} // namespace

int runFind(MemoryTool& tool, int count, const char* const* arguments) {
  if (count != 1) return reportUsageError(tool, "find needs one TEXT");
  unsigned char text[kSentenceRecordSize + 1];
  const int length = readArgument(tool, arguments[0], text, kSentenceRecordSize);
  if (length < 0) return kStatusError;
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
