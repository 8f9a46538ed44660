#pragma once
// Files and folders by name, relative to a folder's handle, as raw bytes through small
// integer handles. A name is read from the memory folder (the current folder) unless a
// folder's handle is given, as for an export's folder outside the memory; a path from the
// root ignores the handle. The programs reach every file through this interface only:
// the POSIX implementation lives in posix_file_system.cpp, and tests put an in-memory one
// in its place. A call cut by a signal is made again inside it, and every failure leaves
// its reason for lastFailure.
//
// Each primitive below (the virtual methods) is one family of system calls; the readable
// forms that most callers use (open, exists, removeFolder, ...) are written once here,
// on top of them, and no implementation writes them again.

#include <cstdint>

enum class FileOpenMode {
  readOnly,         // an existing file, for reading
  readWrite,        // an existing file, for reading and writing; never created
  createReadWrite,  // created with mode 0600 when missing, emptied when present
  createNew,        // created with mode 0600; fails (kNameTaken) when the name exists, a
                    // symbolic link (even one that leads nowhere) included
  readOnlyNoFollow, // an existing file, for reading, never through a symbolic link:
                    // a link is kNotRegularFile, as a FIFO is
  folder,           // a folder, never through a symbolic link at its last name: for
                    // lockExclusive (a lock no rename can replace), syncToDisk (renames
                    // and removals on disk), and as the folder that names are read from
  folderNames,      // a folder only as the folder that names are read from (and for
                    // describeOpen): it needs no permission to read the folder, and is
                    // never through a symbolic link at its last name
};

// How a rename treats a name `to` that exists already.
enum class RenameMode {
  replace,      // in one step, as the pair's and the export's replacements need
  keepExisting, // fails instead: a folder is never renamed over another one
};

// Which file a name stands for: what two names of one file have in common.
struct FileIdentity {
  std::uint64_t device = 0; // the device that holds it
  std::uint64_t inode = 0;  // its number on that device
};
inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// What a name stands for; all but regular and folder are never memory.
enum class FileKind { regular, folder, fifo, device, socket, other };

// What a name stands for (describe).
struct FileDescription {
  FileKind kind = FileKind::other; // regular, folder, ...
  FileIdentity identity;           // which file it is
  unsigned mode = 0; // the permission bits, set-id and sticky bits included
  long owner = -1;   // user and group ids
  long group = -1;  // likewise
};

// The names in a folder, one call each (listFolder).
class FolderNames {
public:
  virtual void take(const char* name) = 0;

protected:
  ~FolderNames() = default;
};

class FileSystem {
public:
  // The folder that names are read from when no handle is given: the memory folder.
  static constexpr int kMemoryFolder = -100;
  static constexpr int kNotRegularFile = -2;
  static constexpr int kNameTaken = -6;  // createNew or makeFolder, when the name exists
  static constexpr int kNoSuchName = -7; // nothing is under the name

  // ---- The readable forms, each written once on the primitives ----

  int open(const char* name, FileOpenMode mode, int at = kMemoryFolder) {
    return openAt(at, name, mode);
  }
  // The memory folder itself (or the folder `name`): a handle, or -1.
  int openFolder(const char* name = ".", int at = kMemoryFolder) {
    return openAt(at, name, FileOpenMode::folder);
  }
  // Whether anything is under the name, links followed (describe succeeds).
  bool exists(const char* name, int at = kMemoryFolder);
  int describe(const char* name, FileDescription& description, int at = kMemoryFolder) {
    return describeAt(at, name, description);
  }
  // What the open `handle` is.
  int describeOpen(int handle, FileDescription& description) {
    return describeAt(handle, "", description);
  }
  // Whether `name` still names the very file open as `handle` (the same device and
  // inode): false when a rename has put another file under the name, or it names none.
  bool isOpenUnder(int handle, const char* name);
  int rename(const char* from, const char* to, RenameMode mode = RenameMode::replace,
             int at = kMemoryFolder) {
    return renameAt(at, from, to, mode);
  }
  int remove(const char* name, int at = kMemoryFolder) {
    return removeAt(at, name, FileKind::regular);
  }
  // The folder's files removed, through its own handle (a name inside it that is a link
  // is removed, never followed; the folder itself is never entered through a link), then
  // the folder itself: 0, or -1 (lastFailure: the last removal that failed; the other
  // files are removed still).
  int removeFolder(const char* name);
  int makeFolder(const char* name, int at = kMemoryFolder) { return makeFolderAt(at, name); }
  // Each missing folder of `path` made, mode 0700: 0 (also when they all exist), or -1.
  // Whether the last one is a folder, entering it tells.
  int makeFolders(const char* path);
  int link(const char* from, const char* to, int at = kMemoryFolder) {
    return linkAt(at, from, to);
  }
  int listFolder(const char* name, FolderNames& names, int at = kMemoryFolder) {
    return listFolderAt(at, name, names);
  }
  int readLink(const char* name, char* buffer, int size, int at = kMemoryFolder) {
    return readLinkAt(at, name, buffer, size);
  }
  // The current folder's absolute path for an English line, NUL-terminated and cut to
  // `size`; a byte outside printable ASCII shows as '?'. "." when it cannot be told.
  void folderPath(char* buffer, int size);

  // ---- The primitives: names relative to the folder `at` (kMemoryFolder, or a handle
  // that open gave in FileOpenMode::folder) ----

  // openat. A handle (0 or more); -1 when the file cannot be opened so (a directory among
  // them, unless it is opened as a folder); kNotRegularFile when the name is a FIFO, a
  // device or a socket, which is never memory. Opening such a name never waits.
  virtual int openAt(int at, const char* name, FileOpenMode mode) = 0;
  // fstatat: what `name` is, links followed (the handle `at` itself for ""): 0;
  // kNoSuchName when nothing is under it (a link that leads nowhere, or a path through a
  // file, included; not noted for lastFailure, as a missing name is no failure), or -1
  // when it cannot be told.
  virtual int describeAt(int at, const char* name, FileDescription& description) = 0;
  // readlinkat: when `name` itself is a symbolic link, what it points to, NUL-terminated
  // and cut to `size`, and its length; -1 when it is no link (or is missing).
  virtual int readLinkAt(int at, const char* name, char* buffer, int size) = 0;
  // renameat: `from` renamed to `to`: 0, or -1.
  virtual int renameAt(int at, const char* from, const char* to, RenameMode mode) = 0;
  // unlinkat: the name removed, a file's (regular: a link, a FIFO too) or an empty
  // folder's (folder): 0, or -1.
  virtual int removeAt(int at, const char* name, FileKind kind) = 0;
  // mkdirat: a folder made with mode 0700: 0; kNameTaken when the name exists; or -1.
  virtual int makeFolderAt(int at, const char* name) = 0;
  // linkat: a second name `to` (a hard link) for the file `from`: 0, or -1.
  virtual int linkAt(int at, const char* from, const char* to) = 0;
  // getdents: each name in the folder but "." and "..", in no set order: 0, or -1 when
  // the folder cannot be read.
  virtual int listFolderAt(int at, const char* name, FolderNames& names) = 0;

  // pread and pwrite: transfers at a given offset, the only kind there is: no operation
  // depends on a file position that another one left. Bytes transferred (0 at the end of
  // the file), or -1.
  virtual int readAt(int handle, void* buffer, int count, std::int32_t offset) = 0;
  virtual int writeAt(int handle, const void* buffer, int count, std::int32_t offset) = 0;
  // lseek: the file's size, as a seek to its end reports it, or -1 on failure (also for
  // a size that a 32-bit offset cannot hold).
  virtual std::int32_t size(int handle) = 0;
  // ftruncate: 0, or -1 on failure.
  virtual int setLength(int handle, std::int32_t length) = 0;
  virtual void close(int handle) = 0;
  // flock: an advisory lock on the whole file for as long as the handle is open: 0, or
  // -1 when another process holds it (never waits).
  virtual int lockExclusive(int handle) = 0;
  // fsync: the file's data on disk: 0, or -1. For a folder's handle, its names on disk;
  // a file system that keeps no folder to sync (EINVAL for a folder) counts as synced:
  // nothing more can be done there, and its renames are as safe as it makes them.
  virtual int syncToDisk(int handle) = 0;
  // fchown and fchmod: the open file's owner and group, and its permission bits: 0, or -1.
  virtual int setOwner(int handle, long owner, long group) = 0;
  virtual int setMode(int handle, unsigned mode) = 0;

  // realpath: the folder `path` as a path from the root without links, "." or "..",
  // NUL-terminated and within `size`: 0, or -1.
  virtual int realPath(const char* path, char* buffer, int size) = 0;
  // chdir: `path` becomes the memory folder: 0; kNoSuchName when there is nothing under
  // that path, else -1.
  virtual int enterFolder(const char* path) = 0;
  // getcwd: the memory folder's absolute path with its NUL: its length, or -1.
  virtual int currentFolder(char* out, int capacity) = 0;

  // 0 when the folder of `handle` (openFolder) is the user's own, so that nobody else
  // can put a name into it: owned by the effective user (root too), no ACL entry that
  // lets a named user or group write (its w under the mask), not writable by others, and
  // writable by its group only when that group provably holds the owner alone (the
  // owner's private group: same name, the owner's primary group, no member but the owner,
  // and no other account with it as primary group). kAnotherUsersFolder when another user
  // owns it; kWritableThroughAcl, kGroupNotOwnersAlone, or -1 when others may write it (or
  // it cannot be told); lastFailure says which.
  virtual int checkOwnFolder(int handle) = 0;
  static constexpr int kAnotherUsersFolder = -3;
  static constexpr int kWritableThroughAcl = -4;
  static constexpr int kGroupNotOwnersAlone = -5;

  // Why the last call that failed (or fell short) failed, in English whatever the locale:
  // the system's reason ("No such file or directory"), or our own where the system gave
  // none ("in use by another talk", "too large", "not a regular file"). Empty before any
  // failure.
  virtual const char* lastFailure() = 0;

protected:
  ~FileSystem() = default;
};

// ---- The readable forms, written once for every file system ----

inline bool FileSystem::exists(const char* name, int at) {
  FileDescription description;
  return describeAt(at, name, description) == 0;
}

inline bool FileSystem::isOpenUnder(int handle, const char* name) {
  FileDescription opened;
  FileDescription named;
  return describeOpen(handle, opened) == 0 && describe(name, named) == 0 &&
         sameFile(opened.identity, named.identity);
}

inline int FileSystem::removeFolder(const char* name) {
  const int folder = openFolder(name);
  if (folder < 0) return -1;
  struct Remover final : FolderNames {
    Remover(FileSystem& owner, int handle) : fileSystem(owner), folder(handle) {}
    FileSystem& fileSystem; // removes the entries
    int folder;             // the folder's handle
    bool failed = false; // a removal failed; the others were made still
    void take(const char* entry) override {
      if (fileSystem.removeAt(folder, entry, FileKind::regular) != 0) failed = true;
    }
  } remover(*this, folder);
  const int listed = listFolderAt(folder, ".", remover);
  close(folder);
  if (listed != 0 || remover.failed) return -1;
  return removeAt(kMemoryFolder, name, FileKind::folder);
}

inline int FileSystem::makeFolders(const char* path) {
  char partial[4096];
  int length = 0;
  for (; path[length] != '\0'; ++length) {
    // Longer than any path the system takes: it says so itself.
    if (length + 1 >= static_cast<int>(sizeof partial)) return makeFolderAt(kMemoryFolder, path);
    partial[length] = path[length];
  }
  partial[length] = '\0';
  // Each folder from the top, the whole path last; one already there is fine.
  for (int end = 1; end <= length; ++end) {
    if (end < length && partial[end] != '/') continue;
    const char kept = partial[end];
    partial[end] = '\0';
    const int made = makeFolderAt(kMemoryFolder, partial);
    partial[end] = kept;
    if (made != 0 && made != kNameTaken) return -1;
  }
  return 0;
}

inline void FileSystem::folderPath(char* buffer, int size) {
  if (size <= 0) return;
  char path[4096];
  const char* shown = currentFolder(path, sizeof path) >= 0 ? path : ".";
  int length = 0;
  for (; shown[length] != '\0' && length < size - 1; ++length) {
    const auto byte = static_cast<unsigned char>(shown[length]);
    buffer[length] = byte >= 0x20 && byte < 0x7F ? shown[length] : '?';
  }
  buffer[length] = '\0';
}

// The real files, the memory folder being the process's current directory.
FileSystem& posixFileSystem();
