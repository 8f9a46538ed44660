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

  bool exists(const char* name) override;
  int open(const char* name, FileOpenMode mode) override;
  int readAt(int handle, void* buffer, int count, std::int32_t offset) override;
  int writeAt(int handle, const void* buffer, int count, std::int32_t offset) override;
  std::int32_t size(int handle) override;
  int setLength(int handle, std::int32_t length) override;
  void close(int handle) override;
  int lockExclusive(int handle) override;
  int syncToDisk(int handle) override;
  int rename(const char* from, const char* to) override;
  int remove(const char* name) override;
  int openFolder() override;
  int makeFolder(const char* name) override;
  int link(const char* from, const char* to) override;
  int listFolder(const char* name, FolderNames& names) override;
  int removeFolder(const char* name) override;
  int renameFolder(const char* from, const char* to) override;
  int openSubfolder(const char* name) override;
  bool isOpenUnder(int handle, const char* name) override;
  int readLink(const char*, char*, int) override { return -1; }
  int checkOwnFolder(int) override { return 0; }
  // What the pair's replacement asks of a name: whether it is there, a file or a folder.
  int describe(const char* name, FileDescription& description) override;
  int realPath(const char*, char*, int) override { return -1; }
  int setOwner(int, long, long) override { return 0; }
  int setMode(int, unsigned) override { return 0; }
  void folderPath(char* buffer, int size) override;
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
    int file; // -1 for the folder
    bool open = true;
  };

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
