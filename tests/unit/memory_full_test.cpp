// kotoba-memory full, which kotoba asks after each conversation: full exactly when talk's
// append would store no more sentence, never waiting on a FIFO, and a BUN.DAT that
// cannot be read is an error, never "room left".

#include <gtest/gtest.h>

#include <string>

#include "learning/record_formats.h"
#include "memory_tool/memory_full.h"
#include "tests/support/memory_round_trip.h"

namespace {

// A torn tail changes no answer: 67 bytes after a file one record short still leave room, and one
// byte after the full set leaves it full. The statuses are easy to misread: kStatusSuccess means
// full, kStatusFound means there is room.
TEST(MemoryFull, FullWhenNoRecordIsLeft) {
  const std::string record(kSentenceRecordSize, 'a');
  std::string most;
  for (int i = 0; i < kMaxSentences; ++i) most += record;
  // Cutting off the first record leaves kMaxSentences - 1 of them. The records are all alike, so
  // it makes no difference which one goes.
  const std::string oneShort = most.substr(record.size());
  const std::string none;
  const struct {
    const char* name;
    // A null pointer leaves the file out altogether, while a pointer to none creates it with 0
    // bytes. Both must report room.
    const std::string* sentences; // nullptr: no BUN.DAT
    std::string tail;             // a torn record after them
    int status;
    const char* output;
  } cases[] = {
      {"no BUN.DAT", nullptr, "", kStatusFound, ""},
      {"empty", &none, "", kStatusFound, ""},
      {"one record short", &oneShort, "", kStatusFound, ""},
      {"one short, a torn tail", &oneShort, std::string(kSentenceRecordSize - 1, 'b'), kStatusFound, ""},
      {"the most", &most, "", kStatusSuccess, "40000\n"},
      {"the most and a torn tail", &most, "b", kStatusSuccess, "40000\n"},
  };
  for (const auto& c : cases) {
    MemoryToolHarness harness;
    if (c.sentences != nullptr) {
      harness.fileSystem.files[kSentenceFileName] = *c.sentences + c.tail;
    }
    EXPECT_EQ(showWhetherFull(harness.tool), c.status) << c.name;
    EXPECT_EQ(harness.output.bytes, c.output) << c.name;
    EXPECT_EQ(harness.errorOutput.bytes, "") << c.name;
    EXPECT_EQ(harness.fileSystem.openHandleCount(), 0) << c.name;
  }
}

TEST(MemoryFull, AFifoIsNeverOpenedForReading) {
  MemoryToolHarness harness;
  // The odd name must give the same answer as a missing file, and readCount shows that no read was
  // needed to reach it.
  harness.fileSystem.oddNames.push_back(kSentenceFileName);
  EXPECT_EQ(showWhetherFull(harness.tool), kStatusFound);
  EXPECT_EQ(harness.output.bytes, "");
  EXPECT_EQ(harness.fileSystem.readCount, 0);
}

TEST(MemoryFull, AFileThatCannotBeReadIsAnError) {
  for (const char* plan : {"open:1:eio", "lseek:1:eio"}) {
    MemoryToolHarness harness;
    harness.fileSystem.files[kSentenceFileName] = std::string(kSentenceRecordSize, 'a');
    harness.fileSystem.planFaults(plan);
    EXPECT_EQ(showWhetherFull(harness.tool), kStatusError) << plan;
    EXPECT_EQ(harness.output.bytes, "") << plan;
    // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
    // the wording up to the file name open.
    EXPECT_EQ(harness.errorOutput.bytes.rfind("kotoba-memory: cannot ", 0), 0u) << harness.errorOutput.bytes;
    EXPECT_NE(harness.errorOutput.bytes.find("BUN.DAT in .: Input/output error"), std::string::npos)
        << harness.errorOutput.bytes;
    EXPECT_EQ(harness.fileSystem.openHandleCount(), 0) << plan;
  }
}

} // namespace
