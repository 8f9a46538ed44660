#pragma once
// A FileSystem for tests that can lose power at any moment. It keeps, for every file, the
// bytes that a sync put on disk and the writes made since; for the folder, the names that
// the last sync of the folder put on disk. A power cut leaves the synced bytes with any
// subset of the later writes (the page cache may have written some of them back, in any
// order), under the names of the last folder sync: a rename, creation or removal that no
// sync of the folder followed is undone. Folders below the current one (the backups) are
// paths in the same names; a sync of any folder puts every name on disk, and a hard link
// is a second name for the same file.

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

class PowerCutFileSystem final : public FileSystem {
public:
  using Files = std::map<std::string, std::string>;

  // `onDisk`: files as a clean start finds them, every byte synced.
  explicit PowerCutFileSystem(const Files& onDisk);

  // Called after every operation that changes what a power cut can leave.
  std::function<void()> afterChange;
  // The faults the tests must be able to see: syncs of files, or of the folder, that
  // report success and do nothing.
  bool fileSyncsIgnored = false;
  bool folderSyncsIgnored = false;

  // The files as every program sees them now.
  Files current() const;
  // The files a power cut now would leave, the unsynced writes kept or lost at random.
  Files afterPowerCut(std::mt19937& random) const;

  int openAt(int at, const char* name, FileOpenMode mode) override;
  // What the pair's replacement asks of a name: whether it is there, a file or a folder.
  int describeAt(int at, const char* name, FileDescription& description) override;
  int readLinkAt(int, const char*, char*, int) override { return -1; }
  int renameAt(int at, const char* from, const char* to, RenameMode mode) override;
  int removeAt(int at, const char* name, FileKind kind) override;
  int makeFolderAt(int at, const char* name) override;
  int linkAt(int at, const char* from, const char* to) override;
  int listFolderAt(int at, const char* name, FolderNames& names) override;
  int readAt(int handle, void* buffer, int count, std::int32_t offset) override;
  int writeAt(int handle, const void* buffer, int count, std::int32_t offset) override;
  std::int32_t size(int handle) override;
  int setLength(int handle, std::int32_t length) override;
  void close(int handle) override;
  int lockExclusive(int handle) override;
  int syncToDisk(int handle) override;
  int setOwner(int, long, long) override { return 0; }
  int setMode(int, unsigned) override { return 0; }
  int realPath(const char*, char*, int) override { return -1; }
  int enterFolder(const char*) override { return 0; }
  int currentFolder(char* out, int capacity) override;
  int checkOwnFolder(int) override { return 0; }
  const char* lastFailure() override { return "failed"; }

private:
  // A write (bytes at offset) or a change of length (no bytes) not yet synced.
  struct Change {
    long offset;
    std::string bytes;
    bool setsLength;
  };
  struct File {
    std::string synced;
    std::string now;
    std::vector<Change> unsynced;
  };
  struct Handle {
    int file;           // -1 for a folder
    std::string folder; // a folder's path ("." for the memory folder)
    bool open = true;
  };
  // The path that `name` stands for, read from the folder `at`.
  std::string pathAt(int at, const char* name);

  static void apply(std::string& bytes, const Change& change);
  int newFile();
  void change(int file, const Change& change);
  Handle* find(int handle);
  void changed() const;

  std::vector<File> files_;
  std::map<std::string, int> names_;
  std::map<std::string, int> syncedNames_;
  std::set<std::string> folders_;
  std::vector<Handle> handles_;
};
