/*
 * Lists the word entries of the index file, all of them or just the named ones, with their
 * sentences on request. runWords converts the arguments into fixed-size rows with a length for
 * each; showWords scans the index once, compares each entry with each name and notes which names
 * were met. Names left over are reported after the listing and change a successful status to
 * "found nothing".
 */
#include "memory_tool/memory_words.h"

#include <cstdint>

#include "learning/record_formats.h"
#include "learning/record_io.h"
#include "memory_tool/command_arguments.h"
#include "memory_tool/listing_lines.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"

namespace {

void putLinkedSentences(MemoryTool& tool, const PairForReading& pair, const WordEntry& entry) {
  const int used = sentenceCount(entry);
  for (int slot = 0; slot < used; ++slot) {
    char text[kSentenceRecordSize + 1];
    const std::uint16_t number = entry.sentenceNumbers[slot];
    // A link whose sentence is not read still gets a line with its number, and the loop goes on to
    // the entry's remaining links.
    if (readSentence(tool.fileSystem, pair.sentenceFile, number, text) == 1) {
      putSentenceLine(tool, number, reinterpret_cast<const unsigned char*>(text), 2);
    } else {
      tool.out.put("  ");
      putPadded(tool.out, number, 5);
      tool.out.put("  (no such sentence)\n");
    }
  }
}

} // namespace

int runWords(MemoryTool& tool, const CommandArguments& arguments) {
  static unsigned char words[kMaxNamedWords][32];
  static int lengths[kMaxNamedWords];
  const bool withSentences = arguments.given('s');
  int named = 0;
  for (int i = 0; i < arguments.count; ++i) {
    // Tested before the argument is read, since words[named] would lie past the array: 256 names
    // pass, the 257th is refused.
    if (named == kMaxNamedWords) return reportUsageError(tool, "words: at most 256 words at once");
    const int length = readArgument(tool, arguments.operands[i], words[named], kMaxWordLength + 1);
    if (length < 0) return kStatusError;
    lengths[named++] = length;
  }
  return showWords(tool, words, lengths, named, withSentences);
}

int showWords(MemoryTool& tool, const unsigned char (*words)[32], const int* lengths, int count,
              bool withSentences) {
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return kStatusError;
  static bool seen[kMaxNamedWords];
  // The array is static and keeps its values between calls, so the marks are cleared first. It has
  // kMaxNamedWords places, which `count` must not exceed.
  for (int i = 0; i < count; ++i) seen[i] = false;
  RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
  while (const unsigned char* bytes = scan.next()) {
    WordEntry entry;
    decodeWordEntry(bytes, entry);
    // With no names given, every entry is wanted.
    bool wanted = count == 0;
    // The loop does not stop at the first match: a word named twice has to be marked in both
    // places, or its second mention would be reported as missing.
    for (int i = 0; i < count; ++i) {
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
  if (scan.failed()) return failedListingRead(tool, pair, kIndexFileName);
  closePair(tool, pair);
  int status = finishListing(tool, kStatusSuccess);
  for (int i = 0; i < count; ++i) {
    if (seen[i]) continue;
    ToolMessage(tool).text("no such word in ").text(kIndexFileName).text(": ")
        .shown(words[i], lengths[i]).end();
    // One missing name is enough for kStatusFound, even when others were listed, but a failure
    // from finishListing keeps its own status.
    if (status == kStatusSuccess) status = kStatusFound;
  }
  return status;
}
