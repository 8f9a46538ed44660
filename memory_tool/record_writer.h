#pragma once
// Where the records read from an export text go.

#include <cstdint>

class FileSystem;

class RecordWriter {
public:
  // 0, or -1 when the write fell short.
  virtual int write(const unsigned char* bytes, int count) = 0;

protected:
  ~RecordWriter() = default;
};

// Records to a new file through one fixed buffer, each piece after the last; a record
// is never split between two writes.
class FileRecordWriter final : public RecordWriter {
public:
  // At the start of the open, empty file `handle`.
  void start(FileSystem& fileSystem, int handle);
  int write(const unsigned char* bytes, int count) override;
  // Writes what is buffered: 0, or -1 when the write fell short.
  int flush();

private:
  static constexpr int kWriteBufferSize = 64 * 1024;
  FileSystem* fileSystem_ = nullptr; // where the file is
  int handle_ = -1; // the file, open for writing
  int count_ = 0;        // bytes of buffer_ not written yet
  std::int32_t end_ = 0; // where the next flush writes, after the last
  unsigned char buffer_[kWriteBufferSize]; // the records not written yet
};
