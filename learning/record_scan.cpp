#include "learning/record_scan.h"

#include <cassert>
#include <cstdint>

#include "platform/file_system.h"

RecordScan::RecordScan(FileSystem& fileSystem, int handle, int recordSize, ScanBuffer& buffer)
    : fileSystem_(fileSystem),
      handle_(handle),
      recordSize_(recordSize),
      bytes_(buffer.bytes),
      request_(kScanBufferSize / recordSize * recordSize),
      fillOffset_(0) {}

bool RecordScan::fill() {
  if (ended_) return false;
  // From the first record not yet delivered, whole or partly read (invariant 2).
  assert(position_ % recordSize_ == 0);
  fillOffset_ += position_;
  position_ = 0;
  // Offsets are 32-bit: a file that grew past them ends the scan there.
  const std::int32_t room = INT32_MAX - fillOffset_;
  const int request = room < request_ ? static_cast<int>(room) : request_;
  filled_ = fileSystem_.readAt(handle_, bytes_, request, fillOffset_);
  if (filled_ < recordSize_) {
    failed_ = filled_ < 0;
    filled_ = 0;
    ended_ = true;
    return false;
  }
  return true;
}
