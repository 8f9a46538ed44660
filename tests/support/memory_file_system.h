#pragma once
// An in-memory FileSystem for tests: files are byte strings by name, and any operation
// can be made to fail or fall short on purpose.

#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

class MemoryFileSystem : public FileSystem {
public:
  std::map<std::string, std::string> files;
  std::vector<std::string> readOnlyNames; // open for writing fails on these

  // Fault injection: the write with this 1-based number (counted over all handles)
  // transfers at most `shortWriteBytes` bytes; 0 means no fault.
  int failWriteNumber = 0;
  int shortWriteBytes = 0;
  bool failSeekToEnd = false;
  std::string failSeekName; // when set, only this file's seeks to the end fail

  int writeCount = 0;
  int readCount = 0;

  bool exists(const char* name) override;
  int open(const char* name, FileOpenMode mode) override;
  int read(int handle, void* buffer, int count) override;
  int write(int handle, const void* buffer, int count) override;
  std::int32_t seek(int handle, std::int32_t offset, SeekOrigin origin) override;
  int setLength(int handle, std::int32_t length) override;
  void close(int handle) override;

  int readAt(int handle, void* buffer, int count, std::int32_t offset) override;
  int writeAt(int handle, const void* buffer, int count, std::int32_t offset) override;
  int lockExclusive(int handle) override;
  int syncToDisk(int handle) override;
  int rename(const char* from, const char* to) override;
  int remove(const char* name) override;
  // A handle named ".", which lockedByOthers can name too.
  int openFolder() override;
  const char* lastFailure() override { return lastFailure_.c_str(); }

  std::vector<std::string> oddNames; // FIFOs, devices: open gives kNotRegularFile
  int folderSyncCount = 0;

  std::vector<std::string> lockedByOthers; // lockExclusive fails on these names
  int syncCount = 0;
  bool failSync = false;
  std::string failRenameTo; // when set, a rename onto this name fails

  int openHandleCount() const;

private:
  struct Handle {
    std::string name;
    long position = 0;
    bool writable = false;
    bool open = false;
  };
  std::vector<Handle> handles_;
  std::string lastFailure_;
  Handle* find(int handle);
  int fail(const char* reason) {
    lastFailure_ = reason;
    return -1;
  }
};
