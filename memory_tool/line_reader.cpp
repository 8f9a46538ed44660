/*
 * Cuts a file into lines inside one buffer. A line points into buffer_ and lasts only until the
 * following call of next, whose fill may move the bytes. start must come first.
 */
#include "memory_tool/line_reader.h"

#include "platform/file_system.h"

void LineReader::start(FileSystem& fileSystem, int handle) {
  fileSystem_ = &fileSystem;
  handle_ = handle;
  offset_ = 0;
  ended_ = false;
  start_ = scanned_ = filled_ = 0;
}

int LineReader::next(const char*& line, int& length) {
  for (;;) {
    for (int i = scanned_; i < filled_; ++i) {
      if (buffer_[i] == '\n') {
        line = buffer_ + start_;
        length = i - start_;
        start_ = scanned_ = i + 1;
        return 1;
      }
    }
    scanned_ = filled_;
    // Tested before fill, so at most 4096 bytes are kept and the read has room. With a full buffer
    // it would ask for 0 bytes, and the empty result would pass for the end.
    if (filled_ - start_ > kMaxLineLength) return -2;
    if (ended_) {
      if (start_ == filled_) return 0;
      line = buffer_ + start_; // a last line without its LF
      length = filled_ - start_;
      start_ = scanned_ = filled_;
      return 2;
    }
    if (fill() < 0) return -1;
  }
}

int LineReader::fill() {
  const int kept = filled_ - start_;
  for (int i = 0; i < kept; ++i) buffer_[i] = buffer_[start_ + i];
  scanned_ -= start_;
  start_ = 0;
  filled_ = kept;
  const int n = fileSystem_->readAt(handle_, buffer_ + filled_, kReadBufferSize - filled_,
                                   static_cast<std::int32_t>(offset_));
  if (n < 0) return -1;
  if (n == 0) ended_ = true;
  filled_ += n;
  offset_ += n;
  return 0;
}
