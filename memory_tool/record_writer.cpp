/*
 * Gathers whole records in memory and writes them at a running offset; the last ones reach the
 * file only through a final flush.
 */
#include "memory_tool/record_writer.h"

#include "platform/file_system.h"

void FileRecordWriter::start(FileSystem& fileSystem, int handle) {
  fileSystem_ = &fileSystem;
  handle_ = handle;
  count_ = 0;
  end_ = 0;
}

int FileRecordWriter::write(const unsigned char* bytes, int count) {
  // A record may have at most kWriteBufferSize bytes, to fit the emptied buffer.
  if (count_ + count > kWriteBufferSize && flush() != 0) return -1;
  for (int i = 0; i < count; ++i) buffer_[count_++] = bytes[i];
  return 0;
}

int FileRecordWriter::flush() {
  const int count = count_;
  count_ = 0;
  if (count == 0) return 0;
  if (fileSystem_->writeAt(handle_, buffer_, count, end_) != count) return -1;
  end_ += count;
  return 0;
}
