#pragma once
// A FileSystem that passes every call to another one: the base of a wrapper that watches
// or changes a few calls (a benchmark's counting, a test's faults) and writes only those.

#include "platform/file_system.h"

class ForwardingFileSystem : public FileSystem {
public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  bool exists(const char* name) override { return inner_.exists(name); }
  int open(const char* name, FileOpenMode mode) override { return inner_.open(name, mode); }
  int readAt(int handle, void* buffer, int count, std::int32_t offset) override {
    return inner_.readAt(handle, buffer, count, offset);
  }
  int writeAt(int handle, const void* buffer, int count, std::int32_t offset) override {
    return inner_.writeAt(handle, buffer, count, offset);
  }
  std::int32_t size(int handle) override { return inner_.size(handle); }
  int setLength(int handle, std::int32_t length) override { return inner_.setLength(handle, length); }
  void close(int handle) override { inner_.close(handle); }
  int lockExclusive(int handle) override { return inner_.lockExclusive(handle); }
  int syncToDisk(int handle) override { return inner_.syncToDisk(handle); }
  int rename(const char* from, const char* to) override { return inner_.rename(from, to); }
  int remove(const char* name) override { return inner_.remove(name); }
  int openFolder() override { return inner_.openFolder(); }
  bool isOpenUnder(int handle, const char* name) override { return inner_.isOpenUnder(handle, name); }
  int makeFolder(const char* name) override { return inner_.makeFolder(name); }
  int link(const char* from, const char* to) override { return inner_.link(from, to); }
  int listFolder(const char* name, FolderNames& names) override {
    return inner_.listFolder(name, names);
  }
  int removeFolder(const char* name) override { return inner_.removeFolder(name); }
  int renameFolder(const char* from, const char* to) override { return inner_.renameFolder(from, to); }
  int openSubfolder(const char* name) override { return inner_.openSubfolder(name); }
  int describe(const char* name, FileDescription& description) override {
    return inner_.describe(name, description);
  }
  int realPath(const char* path, char* buffer, int size) override {
    return inner_.realPath(path, buffer, size);
  }
  int setOwner(int handle, long owner, long group) override {
    return inner_.setOwner(handle, owner, group);
  }
  int setMode(int handle, unsigned mode) override { return inner_.setMode(handle, mode); }
  int readLink(const char* name, char* buffer, int size) override {
    return inner_.readLink(name, buffer, size);
  }
  int checkOwnFolder(int handle) override { return inner_.checkOwnFolder(handle); }
  void folderPath(char* buffer, int size) override { inner_.folderPath(buffer, size); }
  const char* lastFailure() override { return inner_.lastFailure(); }

protected:
  ~ForwardingFileSystem() = default;

private:
  FileSystem& inner_;
};
