#pragma once
// Scanning a record file from its first record to its last through one fixed buffer: one
// positioned read request per buffer fill instead of one per record, and nothing kept
// once the scan is over. The file is the memory; the buffer is only a window on it.
//
// Invariants of a scan:
//  1. Records come out whole, in file order, each exactly once (to the caller, or to the
//     test of nextWhere that passes it over), each with its offset.
//  2. A fill asks for whole records only, from the offset of the first record not yet
//     delivered; when a read delivers part of a record (a short read), that record is
//     asked for again by the next fill, so it still comes out whole.
//  3. The scan ends at the first fill that delivers less than one whole record: the end
//     of the file, an incomplete record at its end, or a failed read. Records read
//     record by record end in the same places; `failed` tells a failed read from an end.
//  4. The handle's own file position is never used or moved, so rewriting the record
//     just delivered (a positioned write) cannot disturb the scan; records after it are
//     only ever read after it was written.

#include <cstdint>

class FileSystem;

// Tens of KiB: a full word index of a million entries is read in about 700 requests.
inline constexpr int kScanBufferSize = 64 * 1024;

// The window itself, kept with the open files (LearningFiles) or the tool's one command: a
// scan never runs inside another on the same buffer, and talk is single-threaded.
struct ScanBuffer {
  alignas(64) unsigned char bytes[kScanBufferSize];
};

class RecordScan {
public:
  RecordScan(FileSystem& fileSystem, int handle, int recordSize, ScanBuffer& buffer);

  // The next whole record, or nullptr once the scan has ended.
  const unsigned char* next() {
    if (position_ + recordSize_ > filled_ && !fill()) return nullptr;
    const unsigned char* record = bytes_ + position_;
    position_ += recordSize_;
    return record;
  }

  // The next whole record that `wanted(record)` accepts, the others passed over; nullptr
  // once the scan has ended. For a scan that looks closely at few records: the records
  // passed over cost the test alone.
  template <typename Wanted>
  const unsigned char* nextWhere(Wanted wanted) {
    for (;;) {
      const unsigned char* record = bytes_ + position_;
      const unsigned char* const end = bytes_ + filled_ / recordSize_ * recordSize_;
      for (; record < end; record += recordSize_) {
        if (wanted(record)) {
          position_ = static_cast<int>(record - bytes_) + recordSize_;
          return record;
        }
      }
      position_ = static_cast<int>(record - bytes_);
      if (!fill()) return nullptr;
    }
  }

  // The file offset of the record that `next` or `nextWhere` delivered last.
  std::int32_t offset() const { return fillOffset_ + position_ - recordSize_; }

  // True once the scan has ended at a read that failed, rather than at the end of the
  // file: what it did not deliver may still be there.
  bool failed() const { return failed_; }

private:
  bool fill();

  FileSystem& fileSystem_; // where the file is
  int handle_; // the file, open for reading
  int recordSize_; // the bytes of each record
  unsigned char* bytes_;    // the buffer
  int request_;             // whole records that fit into the buffer, in bytes
  std::int32_t fillOffset_; // the file offset of bytes_[0]
  int filled_ = 0;          // bytes delivered by the last fill
  int position_ = 0;        // the next record's place in the buffer
  bool ended_ = false;      // a fill delivered less than a record: no more fills
  bool failed_ = false;     // that fill was a failed read
};
