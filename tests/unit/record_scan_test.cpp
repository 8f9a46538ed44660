// The scan of a file record by record through one buffer: every whole record once, in
// order and with its offset, whatever the fills and short reads cut, and its end told
// apart from a failed read.

#include "learning/record_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "learning/record_formats.h"
#include "tests/support/memory_file_system.h"

namespace {

constexpr int kEntriesPerFill = kScanBufferSize / kWordEntrySize;

// A prefix and a number (built step by step: GCC 12 warns falsely about "p" + string).
std::string tagged(const char* prefix, int number) {
  std::string text = prefix;
  text += std::to_string(number);
  return text;
}

std::string numbered(int index, int recordSize) {
  std::string record = tagged("r", index);
  record.resize(static_cast<std::size_t>(recordSize), static_cast<char>('a' + index % 26));
  return record;
}

std::string numberedFile(int count, int recordSize) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += numbered(i, recordSize);
  return bytes;
}

// Every record the scan delivers, with its offset checked on the way. With `every` > 1
// through nextWhere, whose test keeps every `every`-th record it is offered.
std::vector<std::string> scanAll(FileSystem& fileSystem, int handle, int recordSize,
                                 int every = 1) {
  static ScanBuffer buffer;
  std::vector<std::string> records;
  RecordScan scan(fileSystem, handle, recordSize, buffer);
  int offered = 0;
  const auto kept = [&](const unsigned char*) { return offered++ % every == 0; };
  while (const unsigned char* record = every == 1 ? scan.next() : scan.nextWhere(kept)) {
    EXPECT_EQ(scan.offset(), static_cast<std::int32_t>(records.size()) * every * recordSize);
    records.emplace_back(reinterpret_cast<const char*>(record),
                         static_cast<std::size_t>(recordSize));
  }
  return records;
}

// Record counts around the buffer's edges, whole files and files that end in part of a
// record, read whole or in short reads that cut records in two.
TEST(RecordScan, DeliversEveryWholeRecordOnceWhateverTheFillsCut) {
  for (const int recordSize : {kWordEntrySize, kSentenceRecordSize}) {
    const int perFill = kScanBufferSize / recordSize;
    for (const int count : {0, 1, perFill - 1, perFill, perFill + 1, 2 * perFill + 3}) {
      for (const int tail : {0, 1, recordSize - 1}) {
        for (const int cap : {0, recordSize, recordSize + 1, 1000, 4099}) {
          SCOPED_TRACE(testing::Message() << "record " << recordSize << ", count " << count
                                          << ", tail " << tail << ", cap " << cap);
          MemoryFileSystem fileSystem;
          fileSystem.readLimit = cap;
          fileSystem.files["F"] =
              numberedFile(count, recordSize) + std::string(static_cast<std::size_t>(tail), 'z');
          const int handle = fileSystem.open("F", FileOpenMode::readOnly);
          const std::vector<std::string> records = scanAll(fileSystem, handle, recordSize);
          ASSERT_EQ(static_cast<int>(records.size()), count);
          for (int i = 0; i < count; ++i) {
            ASSERT_EQ(records[static_cast<std::size_t>(i)], numbered(i, recordSize));
          }
          if (cap == 0) {
            // One request per fill, and one more that finds the end.
            EXPECT_LE(fileSystem.readCount, (count + perFill - 1) / perFill + 2);
          }
          // Passed over by nextWhere, every record is still offered once, in order.
          const std::vector<std::string> third = scanAll(fileSystem, handle, recordSize, 3);
          ASSERT_EQ(static_cast<int>(third.size()), (count + 2) / 3);
          for (int i = 0; 3 * i < count; ++i) {
            ASSERT_EQ(third[static_cast<std::size_t>(i)], numbered(3 * i, recordSize));
          }
        }
      }
    }
  }
}

// A read that delivers less than one record ends the scan, as it ends a scan record by
// record; so does a failed read, which the scan tells from the end.
TEST(RecordScan, EndsAtAReadShorterThanARecordOrAFailedRead) {
  MemoryFileSystem fileSystem;
  fileSystem.files["F"] = numberedFile(3 * kEntriesPerFill, kWordEntrySize);
  const int handle = fileSystem.open("F", FileOpenMode::readOnly);

  fileSystem.readLimit = kWordEntrySize - 1;
  EXPECT_TRUE(scanAll(fileSystem, handle, kWordEntrySize).empty());
  fileSystem.readLimit = 0;
  fileSystem.planFaults("pread:2:eio");
  EXPECT_EQ(static_cast<int>(scanAll(fileSystem, handle, kWordEntrySize).size()), kEntriesPerFill);
  static ScanBuffer buffer;
  fileSystem.planFaults("pread:2:eio");
  RecordScan failing(fileSystem, handle, kWordEntrySize, buffer);
  while (failing.next() != nullptr) {
  }
  EXPECT_TRUE(failing.failed());
  RecordScan whole(fileSystem, handle, kWordEntrySize, buffer);
  while (whole.next() != nullptr) {
  }
  EXPECT_FALSE(whole.failed());
}

} // namespace
