/*
 * Puts sentences and word entries into tool.out as lines and settles how a listing ends. The
 * output is flushed at that end, whole or broken off, and a failed write found there replaces the
 * status the caller wanted.
 */
#include "memory_tool/listing_lines.h"

#include "learning/record_formats.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "text/sjis_text.h"

void putPadded(TextOutput& out, std::int64_t number, int width) {
  // Starts at 1 so that 0 takes a column too. For 120 the loop divides twice, digits is 3, and a
  // width of 5 gets two spaces; a number wider than the column is written whole.
  int digits = 1;
  for (std::int64_t rest = number; rest >= 10; rest /= 10) ++digits;
  for (int i = digits; i < width; ++i) out.put(' ');
  out.putNumber(number);
}

void putSentenceLine(MemoryTool& tool, std::int64_t number, const unsigned char* record,
                     int indent) {
  for (int i = 0; i < indent; ++i) tool.out.put(' ');
  putPadded(tool.out, number, 5);
  tool.out.put("  ");
  writeShownText(tool, tool.out, record, sentenceTextLength(record));
  tool.out.put('\n');
}

void putEntryLine(MemoryTool& tool, const WordEntry& entry) {
  writeShownText(tool, tool.out, wordBytes(entry), wordLength(entry));
  tool.out.put('\t');
  const int used = sentenceCount(entry);
  for (int slot = 0; slot < used; ++slot) {
    if (slot > 0) tool.out.put(' ');
    tool.out.putNumber(entry.sentenceNumbers[slot]);
  }
  tool.out.put('\n');
}

const unsigned char* wordBytes(const WordEntry& entry) {
  return reinterpret_cast<const unsigned char*>(entry.word);
}

bool sameWord(const WordEntry& entry, const unsigned char* word, int length) {
  // The lengths are compared first, so a word that merely begins with the other does not match.
  return wordLength(entry) == length &&
         SjisText::sameBytes(entry.word, reinterpret_cast<const char*>(word), length);
}

int finishListing(MemoryTool& tool, int status) {
  if (!tool.out.flush()) {
    reportError(tool, "cannot write to standard output: ", tool.out.failure());
    return kStatusError;
  }
  return status;
}

int failedListingRead(MemoryTool& tool, PairForReading& pair, const char* file) {
  // Flushed first so that the lines already listed come before the error message.
  tool.out.flush();
  reportFileFailure(tool, "read", file);
  closePair(tool, pair);
  return kStatusError;
}
