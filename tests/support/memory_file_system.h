#pragma once
// An in-memory FileSystem for tests: files are byte strings by name, and any operation
// can be made to fail or fall short on purpose, with the fault plans that the shim under
// the real programs follows (tests/support/fault_plan.h).

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/fault_plan.h"

class MemoryFileSystem : public FileSystem {
public:
  std::map<std::string, std::string> files;
  // Folders below the current one, by their paths ("backups", "backups/20261220-193000");
  // a file inside one is named by its path. A hard link is a copy here: the pair's
  // replacement never writes a linked file again.
  std::set<std::string> folders;
  std::vector<std::string> readOnlyNames;  // open for writing fails on these
  std::vector<std::string> lockedByOthers; // lockExclusive fails on these names
  // Every read delivers at most this many bytes (0: as many as asked), as a pipe or a
  // slow device may: not a fault, the callers must carry on.
  int readLimit = 0;

  // Follows `plan` ("pwrite:2:short,fsync:1:eio") from now on, counting calls afresh.
  void planFaults(const char* plan);
  // The calls of an operation since the plan was made (or since the start).
  unsigned long calls(FaultOperation operation) const { return calls_[operation]; }

  int writeCount = 0; // writeAt calls
  int readCount = 0;  // readAt calls
  int syncCount = 0;

  // Names are paths here: a folder's handle reads them from its path.
  int openAt(int at, const char* name, FileOpenMode mode) override;
  // Links followed through symbolicLinks; every file has an identity of its own (a hard
  // link is a copy here), kept through renames; "." and the folders are folders, oddNames
  // are neither file nor folder. A handle keeps its file's identity, under whatever name.
  int describeAt(int at, const char* name, FileDescription& description) override;
  // symbolicLinks names the links and what they point to (nothing else follows them here).
  int readLinkAt(int at, const char* name, char* buffer, int size) override;
  // A handle follows its file's name through renames.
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
  // lockedByOthers can name the folder "." too.
  int lockExclusive(int handle) override;
  int syncToDisk(int handle) override;
  // Owners are not kept; the modes given are, by name.
  int setOwner(int handle, long owner, long group) override;
  int setMode(int handle, unsigned mode) override;
  // A folder's real path is the path it is known by (no link leads to a folder here).
  int realPath(const char* path, char* buffer, int size) override;
  // The folder stays "/memory": entering one that is there only succeeds.
  int enterFolder(const char* path) override;
  int currentFolder(char* out, int capacity) override;
  int checkOwnFolder(int handle) override;
  const char* lastFailure() override { return lastFailure_.c_str(); }

  std::map<std::string, std::string> symbolicLinks;
  // The folders listed, one entry per listFolder call.
  std::vector<std::string> listings;
  std::map<std::string, unsigned> modes;

  // checkOwnFolder fails with this reason; empty: the folder is the user's own.
  std::string folderRefusal;
  bool folderOfAnotherUser = false; // the failure is kAnotherUsersFolder, not -1

  std::vector<std::string> oddNames; // FIFOs, devices: open gives kNotRegularFile
  int folderSyncCount = 0;

  int openHandleCount() const;

private:
  // Counts a call of `operation`: the mode planned for it, or kFaultNone.
  int fault(FaultOperation operation);
  // -1 with the reason of a failing mode, as strerror puts it.
  int failAs(int mode);
  int transfer(int handle, void* buffer, const void* source, int count, std::int32_t offset);
  PlannedFault faults_[16];
  int faultCount_ = 0;
  unsigned long calls_[kFaultOperationCount] = {};
  bool diskFull_ = false;

  struct Handle {
    std::string name;        // the path it was opened by, renamed with its file
    bool writable = false;
    bool open = false;
    bool folder = false;     // opened as a folder
    std::uint64_t inode = 0; // its file's identity (a file's handle)
  };
  // The path that `name` stands for, read from the folder `at`.
  std::string pathAt(int at, const char* name);
  // The identity of the file under `path`, given when it is first asked for.
  std::uint64_t inodeOf(const std::string& path);
  std::map<std::string, std::uint64_t> inodes_;
  std::uint64_t nextInode_ = 1;
  int newHandle(const Handle& handle);
  std::vector<Handle> handles_;
  std::string lastFailure_;
  Handle* find(int handle);
  int fail(const char* reason) {
    lastFailure_ = reason;
    return -1;
  }
};
