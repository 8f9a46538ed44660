#include "memory_tool/memory_pair.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// The NUL looked for in whole blocks, with no branch per byte: check and the listings
// ask it of every sentence. The record is four blocks and four bytes, which the last
// block (overlapping the fourth) covers.
int sentenceTextLength(const unsigned char* record) {
  static_assert(kSentenceRecordSize > 64 && kSentenceRecordSize <= 80);
  const auto zerosIn = [&](int offset) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + offset));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
  };
  std::uint64_t zeros = 0;
  for (int block = 0; block < 4; ++block) zeros |= std::uint64_t{zerosIn(16 * block)} << (16 * block);
  if (zeros != 0) return __builtin_ctzll(zeros);
  const unsigned tail = zerosIn(kSentenceRecordSize - 16) >> (80 - kSentenceRecordSize);
  return tail != 0 ? 64 + __builtin_ctz(tail) : kSentenceRecordSize;
}
#else
int sentenceTextLength(const unsigned char* record) {
  return SjisText::length(reinterpret_cast<const char*>(record), kSentenceRecordSize);
}
#endif
