// The text length of a sentence record, found blockwise: the first NUL wherever it is,
// whatever follows it, and the whole record when there is none.

#include <gtest/gtest.h>

#include <random>

#include "memory_tool/memory_pair.h"

namespace {

TEST(SentenceTextLength, TheFirstNulAtEveryPlaceAndNone) {
  std::mt19937 random(68);
  for (int round = 0; round < 20; ++round) {
    for (int nul = 0; nul <= kSentenceRecordSize; ++nul) {
      unsigned char record[kSentenceRecordSize];
      for (unsigned char& byte : record) byte = static_cast<unsigned char>(1 + random() % 255);
      for (int i = nul; i < kSentenceRecordSize; ++i) {
        if (i == nul || random() % 3 == 0) record[i] = 0;
      }
      SCOPED_TRACE(nul);
      EXPECT_EQ(sentenceTextLength(record), nul);
    }
  }
}

} // namespace
