/*
 * Hands each call, arguments untouched, to the file system given at construction and returns its
 * result as it came. A derived class overrides the calls it cares about and inherits the rest. The
 * only state is the reference to the inner file system, so handles and failure texts are the inner
 * one's own.
 */
#pragma once
// A FileSystem that passes every primitive to another one: the base of a wrapper that
// watches or changes a few calls (a benchmark's counting) and writes only those.

#include "platform/file_system.h"

class ForwardingFileSystem : public FileSystem {
public:
  // Keeps a reference and takes no ownership: the inner file system must outlive this object.
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  // The handle comes from the inner file system and goes back to it unchanged in readAt, writeAt,
  // close and the like. A derived class that gives out handles of its own must override those as
  // well.
  int openAt(int at, const char* name, FileOpenMode mode) override {
    return inner_.openAt(at, name, mode);
  }
  int describeAt(int at, const char* name, FileDescription& description) override {
    return inner_.describeAt(at, name, description);
  }
  int readLinkAt(int at, const char* name, char* buffer, int size) override {
    return inner_.readLinkAt(at, name, buffer, size);
  }
  int renameAt(int at, const char* from, const char* to, RenameMode mode) override {
    return inner_.renameAt(at, from, to, mode);
  }
  int removeAt(int at, const char* name, FileKind kind) override {
    return inner_.removeAt(at, name, kind);
  }
  int makeFolderAt(int at, const char* name) override { return inner_.makeFolderAt(at, name); }
  int linkAt(int at, const char* from, const char* to) override {
    return inner_.linkAt(at, from, to);
  }
  int listFolderAt(int at, const char* name, FolderNames& names) override {
    return inner_.listFolderAt(at, name, names);
  }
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
  int setOwner(int handle, long owner, long group) override {
    return inner_.setOwner(handle, owner, group);
  }
  int setMode(int handle, unsigned mode) override { return inner_.setMode(handle, mode); }
  int realPath(const char* path, char* buffer, int size) override {
    return inner_.realPath(path, buffer, size);
  }
  int enterFolder(const char* path) override { return inner_.enterFolder(path); }
  int currentFolder(char* out, int capacity) override { return inner_.currentFolder(out, capacity); }
  int checkOwnFolder(int handle) override { return inner_.checkOwnFolder(handle); }
  // A derived class that makes a call fail by itself must override this too, or the text tells of
  // the inner file system instead.
  const char* lastFailure() override { return inner_.lastFailure(); }

protected:
  // Protected, so that code outside a derived class can neither declare a bare
  // ForwardingFileSystem nor delete one through this type.
  ~ForwardingFileSystem() = default;

private:
  FileSystem& inner_; // the file system every call goes to
};
