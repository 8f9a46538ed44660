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

} // namespace

ScanBuffer& toolScanBuffer() { return scanBuffer; }

int openPairForReading(MemoryTool& tool, PairForReading& pair) {
  if (replacementPending(tool.fileSystem)) {
    reportError(tool, "a replacement of the memory is pending (PAIR.NEW); "
                      "the next start of talk, seeddict or an import finishes it");
    return kStatusError;
  }
  if (openForReading(tool, kSentenceFileName, pair.sentenceFile, pair.sentenceSize) != 0 ||
      openForReading(tool, kIndexFileName, pair.indexFile, pair.indexSize) != 0) {
    closePair(tool, pair);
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
