/*
 * Counts the pair's records in two passes, sentences and then word entries, and prints the totals
 * with the file sizes and the bytes left after the last whole record. Both scans use the tool's
 * one buffer, so each has its own block and the second begins after the first has ended. The
 * figures are printed only once both passes have succeeded, so a failed read leaves no partial
 * set.
 */
#include "memory_tool/memory_stats.h"

#include <cstdint>

#include "learning/record_formats.h"
#include "memory_tool/listing_lines.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"

int showStats(MemoryTool& tool) {
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return kStatusError;
  std::int64_t sentences = 0;
  {
    RecordScan scan(tool.fileSystem, pair.sentenceFile, kSentenceRecordSize, toolScanBuffer());
    while (scan.next() != nullptr) ++sentences;
    if (scan.failed()) return failedListingRead(tool, pair, kSentenceFileName);
  }
  std::int64_t entries = 0;
  std::int64_t links = 0;
  std::int64_t unlinked = 0;
  std::int64_t full = 0;
  {
    RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
    while (const unsigned char* bytes = scan.next()) {
      const int used = sentenceCountOfBytes(bytes);
      ++entries;
      links += used;
      // A comparison adds 1 when true: an entry with 3 slots used adds 3 links and nothing here,
      // one with none adds 1 here.
      unlinked += used == 0;
      full += used == kSentenceSlots;
    }
    if (scan.failed()) return failedListingRead(tool, pair, kIndexFileName);
  }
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
  // The sizes outlast closePair, which resets only the handles.
  out.putNumber(pair.sentenceSize);
  out.put(" bytes\nMATRIX.DAT: ");
  out.putNumber(pair.indexSize);
  out.put(" bytes\ntorn tail: ");
  // Two whole records and 5 more bytes leave a tail of 5.
  const int sentenceTail = pair.sentenceSize % kSentenceRecordSize;
  const int indexTail = pair.indexSize % kWordEntrySize;
  if (sentenceTail == 0 && indexTail == 0) {
    out.put("none\n");
  } else {
    if (sentenceTail != 0) {
      out.put("BUN.DAT ");
      out.putNumber(sentenceTail);
      out.put(" bytes");
      if (indexTail != 0) out.put(", ");
    }
    if (indexTail != 0) {
      out.put("MATRIX.DAT ");
      out.putNumber(indexTail);
      out.put(" bytes");
    }
    out.put(" (cut at the next start of talk)\n");
  }
  return finishListing(tool, kStatusSuccess);
}
