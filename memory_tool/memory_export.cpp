#include "memory_tool/memory_export.h"

#include "learning/pair_replacement.h"
#include "learning/record_io.h"
#include "memory_tool/export_format.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/record_text.h"
#include "memory_tool/text_output.h"
#include "platform/file_system.h"
#include "platform/tool_process.h"

namespace {

// Writes through the file system, for the export to a fresh file: each piece after the
// last.
class FileSink final : public ByteSink {
public:
  FileSystem* fileSystem = nullptr;
  int handle = -1;
  std::int32_t end = 0;
  int write(const char* bytes, int count) override {
    if (fileSystem->writeAt(handle, bytes, count, end) != count) return -1;
    end += count;
    return 0;
  }
};

FileSink fileSink;
TextOutput fileOutput(fileSink); // its 64 KiB buffer in static storage

// The bytes after the last whole record, if any; false when they could not be read.
bool writeTail(MemoryTool& tool, int handle, std::int32_t size, int recordSize, const char* name,
               TextOutput& out) {
  unsigned char tail[kSentenceRecordSize];
  const int count = readTornTail(tool.fileSystem, handle, recordSize, size, tail);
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

bool isMemoryFileName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/') base = p + 1;
  }
  static constexpr const char* kNames[] = {kSentenceFileName, kIndexFileName, kExclusionFileName,
                                           kPairMarkerName, kSentenceTempName, kIndexTempName};
  for (const char* name : kNames) {
    int i = 0;
    while (name[i] != '\0' && name[i] == base[i]) ++i;
    if (name[i] == '\0' && base[i] == '\0') return true;
  }
  return false;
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
  if (sentences != pair.sentenceSize / kSentenceRecordSize) return false;
  if (!writeTail(tool, pair.sentenceFile, pair.sentenceSize, kSentenceRecordSize,
                 kSentenceFileName, out)) {
    return false;
  }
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

int exportMemory(MemoryTool& tool, const char* file) {
  const bool toFile = file != nullptr;
  if (toFile && isMemoryFileName(file)) {
    reportError(tool, "will not export over a file of the memory's own names: ", file);
    return kStatusError;
  }
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return kStatusError;
  int handle = -1;
  if (toFile) {
    handle = tool.fileSystem.open(file, FileOpenMode::createReadWrite);
    if (handle < 0) {
      closePair(tool, pair);
      reportError(tool, file, ": ", tool.fileSystem.lastFailure());
      return kStatusError;
    }
  }
  fileSink.fileSystem = &tool.fileSystem;
  fileSink.handle = handle;
  fileSink.end = 0;
  fileOutput.reset();
  TextOutput& out = toFile ? fileOutput : tool.out;
  const bool complete = writeExport(tool, pair, out);
  const bool written = out.flush() && (!toFile || tool.fileSystem.syncToDisk(handle) == 0);
  closePair(tool, pair);
  if (toFile) tool.fileSystem.close(handle);
  if (!complete) {
    reportError(tool, "the memory could not be read to its end; the export is incomplete");
    return kStatusError;
  }
  if (!written) {
    reportError(tool, "cannot write the export", toFile ? " to " : nullptr, file);
    return kStatusError;
  }
  return kStatusSuccess;
}
