#include "memory_tool/memory_pair.h"

#include "learning/pair_replacement.h"
#include "memory_tool/memory_tool.h"
#include "platform/file_system.h"
#include "text/sjis_text.h"

namespace {

ScanBuffer scanBuffer;

// A file of the pair that cannot be opened. When both are missing the launcher makes a
// fresh pair; when one is, the other's partner is in a backup.
void reportOpenFailure(MemoryTool& tool, const char* name) {
  FileSystem& fileSystem = tool.fileSystem;
  ToolMessage message(tool);
  message.text("cannot open ").text(name).text(" in ").text(tool.folder).text(": ")
      .text(fileSystem.lastFailure());
  const bool sentences = fileSystem.exists(kSentenceFileName);
  const bool index = fileSystem.exists(kIndexFileName);
  if (!sentences && !index) {
    message.makeMemoryFix();
  } else if (!sentences || !index) {
    message.text("; restore the pair from a backup (kotoba-memory backups lists them)");
  }
  message.end();
}

int openForReading(MemoryTool& tool, const char* name, int& handle, std::int32_t& size) {
  handle = tool.fileSystem.open(name, FileOpenMode::readOnly);
  if (handle < 0) {
    reportOpenFailure(tool, name);
    return kStatusError;
  }
  size = tool.fileSystem.size(handle);
  if (size < 0) {
    reportFileFailure(tool, "find the size of", name);
    return kStatusError;
  }
  return kStatusSuccess;
}

int reportPending(MemoryTool& tool) {
  ToolMessage(tool)
      .text("a replacement of the memory in ")
      .text(tool.folder)
      .text(" is pending (PAIR.NEW); the next start of talk, seeddict or an import finishes it")
      .end();
  return kStatusError;
}

} // namespace

ScanBuffer& toolScanBuffer() { return scanBuffer; }

// Without the lock a replacement may run between the two opens and leave the old
// BUN.DAT open with the new MATRIX.DAT. A replacement renames MATRIX.DAT first, then
// BUN.DAT, and removes its marker last; so, tested after both opens in this order, such
// a mixture shows as the marker still there or, once it is gone, as a BUN.DAT that
// names another file.
int openPairForReading(MemoryTool& tool, PairForReading& pair) {
  FileSystem& fileSystem = tool.fileSystem;
  if (replacementPending(fileSystem)) return reportPending(tool);
  if (openForReading(tool, kSentenceFileName, pair.sentenceFile, pair.sentenceSize) != 0 ||
      openForReading(tool, kIndexFileName, pair.indexFile, pair.indexSize) != 0) {
    closePair(tool, pair);
    return kStatusError;
  }
  if (replacementPending(fileSystem)) {
    closePair(tool, pair);
    return reportPending(tool);
  }
  if (!fileSystem.isOpenUnder(pair.sentenceFile, kSentenceFileName) ||
      !fileSystem.isOpenUnder(pair.indexFile, kIndexFileName)) {
    closePair(tool, pair);
    ToolMessage(tool)
        .text("the memory in ")
        .text(tool.folder)
        .text(" was replaced while it was being opened (an import or a seeddict); nothing was "
              "read, try again")
        .end();
    return kStatusError;
  }
  return kStatusSuccess;
}

void closePair(MemoryTool& tool, PairForReading& pair) {
  if (pair.sentenceFile >= 0) tool.fileSystem.close(pair.sentenceFile);
  if (pair.indexFile >= 0) tool.fileSystem.close(pair.indexFile);
  pair.sentenceFile = -1;
  pair.indexFile = -1;
}

int sentenceTextLength(const unsigned char* record) {
  return SjisText::length(reinterpret_cast<const char*>(record), kSentenceRecordSize);
}
