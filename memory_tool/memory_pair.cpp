#include "memory_tool/memory_pair.h"

#include "learning/pair_replacement.h"
#include "memory_tool/memory_tool.h"
#include "platform/file_system.h"
#include "text/sjis_text.h"

namespace {

ScanBuffer scanBuffer;

int openForReading(MemoryTool& tool, const char* name, int& handle, std::int32_t& size) {
  handle = tool.fileSystem.open(name, FileOpenMode::readOnly);
  if (handle < 0) {
    reportError(tool, name, ": ", tool.fileSystem.lastFailure());
    return kStatusError;
  }
  size = tool.fileSystem.size(handle);
  if (size < 0) {
    reportError(tool, name, ": cannot find its size: ", tool.fileSystem.lastFailure());
    return kStatusError;
  }
  return kStatusSuccess;
}

int reportPending(MemoryTool& tool) {
  reportError(tool, "a replacement of the memory is pending (PAIR.NEW); "
                    "the next start of talk, seeddict or an import finishes it");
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
    reportError(tool, "the memory was replaced while it was being opened (an import or a "
                      "seeddict); nothing was read, try again");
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
