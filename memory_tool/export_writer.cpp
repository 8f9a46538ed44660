/*
 * Turns an open pair of binary files into one text, sentences first, then word entries. Each part
 * goes the same way: a scan writes the numbered lines, their count is held against the file's
 * size, and writeTail adds what follows the last whole record. A failed step returns false at
 * once, so the end line appears only after both parts are complete.
 */
#include "memory_tool/export_writer.h"

#include "learning/record_io.h"
#include "memory_tool/export_format.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/record_text.h"
#include "memory_tool/text_output.h"

namespace {

// The bytes after the last whole record, if any; false when they could not be read.
bool writeTail(MemoryTool& tool, int handle, std::int32_t size, int recordSize, const char* name,
               TextOutput& out) {
  unsigned char tail[kSentenceRecordSize];
  const int count = readTornTail(tool.fileSystem, handle, recordSize, size, tail);
  // No torn tail (0) is a success that writes no line; a negative count is the failed read and
  // gives false.
  if (count <= 0) return count == 0;
  out.put("tail ");
  out.put(name);
  out.put(' ');
  writeText(out, tail, count, tool.forms, TextForm::exported);
  out.put('\n');
  return true;
}

void writeEntry(MemoryTool& tool, std::int64_t number, const unsigned char* bytes, TextOutput& out) {
  WordEntry entry;
  decodeWordEntry(bytes, entry);
  out.put("w ");
  out.putNumber(number);
  out.put(' ');
  writeExportedField(out, reinterpret_cast<const unsigned char*>(entry.word), kWordFieldSize,
                     tool.forms, true);
  // Only the zeros at the end are dropped; one between numbers is written, so every number keeps
  // its slot. Slots 4, 0, 6 and then zeros leave last at 3 and give "4 0 6".
  int last = kSentenceSlots;
  while (last > 0 && entry.sentenceNumbers[last - 1] == 0) --last;
  for (int slot = 0; slot < last; ++slot) {
    out.put(' ');
    out.putNumber(entry.sentenceNumbers[slot]);
  }
  const unsigned char* reserved = entry.reserved;
  if ((reserved[0] | reserved[1] | reserved[2] | reserved[3]) != 0) {
    out.put(" reserved=");
    for (int i = 0; i < kReservedSize; ++i) out.putHexByte(reserved[i]);
  }
  out.put('\n');
}

} // namespace

bool writeExport(MemoryTool& tool, const PairForReading& pair, TextOutput& out) {
  out.put(kExportHeader);
  out.put('\n');
  std::int64_t sentences = 0;
  {
    RecordScan scan(tool.fileSystem, pair.sentenceFile, kSentenceRecordSize, toolScanBuffer());
    while (const unsigned char* record = scan.next()) {
      out.put("s ");
      out.putNumber(++sentences);
      out.put(' ');
      writeExportedField(out, record, kSentenceRecordSize, tool.forms, false);
      out.put('\n');
    }
  }
  // The division leaves a torn tail out: three whole records and part of a fourth must give 3. A
  // scan cut short by a failed read gives fewer.
  if (sentences != pair.sentenceSize / kSentenceRecordSize) return false;
  if (!writeTail(tool, pair.sentenceFile, pair.sentenceSize, kSentenceRecordSize,
                 kSentenceFileName, out)) {
    return false;
  }
  // Word entries are numbered from 1 again, apart from the sentences.
  std::int64_t entries = 0;
  {
    RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
    while (const unsigned char* entry = scan.next()) writeEntry(tool, ++entries, entry, out);
  }
  if (entries != pair.indexSize / kWordEntrySize) return false;
  if (!writeTail(tool, pair.indexFile, pair.indexSize, kWordEntrySize, kIndexFileName, out)) {
    return false;
  }
  out.put(kExportEndWord);
  out.put(' ');
  out.putNumber(sentences);
  out.put(' ');
  out.put(kExportEndSentencesWord);
  out.put(' ');
  out.putNumber(entries);
  out.put(' ');
  out.put(kExportEndEntriesWord);
  out.put('\n');
  return true;
}

