#pragma once
// Files by name in the current directory (or by a path, for a file outside the memory
// such as an export's), as raw bytes through small integer handles. The programs reach
// every memory file through this interface only; the POSIX implementation lives in
// posix_file_system.cpp, and tests put an in-memory one in its place. A call cut by a
// signal is made again inside it, and every failure leaves its reason for lastFailure.

#include <cstdint>

enum class FileOpenMode {
  readOnly,         // an existing file, for reading
  readWrite,        // an existing file, for reading and writing; never created
  createReadWrite,  // created with mode 0600 when missing, emptied when present
  createNew,        // created with mode 0600; fails (kNameTaken) when the name exists, a
                    // symbolic link (even one that leads nowhere) included
  readOnlyNoFollow, // an existing file, for reading, never through a symbolic link:
                    // a link is kNotRegularFile, as a FIFO is
};

// Which file a name stands for: what two names of one file have in common.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

enum class FileKind { regular, folder, other }; // other: a FIFO, a device, a socket

// What a name stands for (describe).
struct FileDescription {
  FileKind kind = FileKind::other;
  FileIdentity identity;
  unsigned mode = 0; // the permission bits, set-id and sticky bits included
  long owner = -1;   // user and group ids
  long group = -1;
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
  virtual bool exists(const char* name) = 0;
  // A handle (0 or more); -1 when the file cannot be opened so (a directory among
  // them); kNotRegularFile when the name is a FIFO, a device or a socket, which is never
  // memory. Opening such a name never waits.
  virtual int open(const char* name, FileOpenMode mode) = 0;
  static constexpr int kNotRegularFile = -2;
  static constexpr int kNameTaken = -6; // createNew, when the name exists
  // Transfers at a given offset, the only kind there is: no operation depends on a file
  // position that another one left. Bytes transferred (0 at the end of the file), or -1.
  virtual int readAt(int handle, void* buffer, int count, std::int32_t offset) = 0;
  virtual int writeAt(int handle, const void* buffer, int count, std::int32_t offset) = 0;
  // The file's size, as a seek to its end reports it, or -1 on failure (also for a size
  // that a 32-bit offset cannot hold).
  virtual std::int32_t size(int handle) = 0;
  // 0, or -1 on failure.
  virtual int setLength(int handle, std::int32_t length) = 0;
  virtual void close(int handle) = 0;

  // An advisory lock on the whole file for as long as the handle is open: 0, or -1 when
  // another process holds it (never waits).
  virtual int lockExclusive(int handle) = 0;
  // The file's data on disk: 0, or -1. For a folder's handle, its names on disk; a file
  // system that keeps no folder to sync (EINVAL for a folder) counts as synced: nothing
  // more can be done there, and its renames are as safe as it makes them.
  virtual int syncToDisk(int handle) = 0;
  // Replaces `to` by `from` in one step: 0, or -1.
  virtual int rename(const char* from, const char* to) = 0;
  virtual int remove(const char* name) = 0;
  // The folder itself, for lockExclusive (a lock no rename can replace) and for
  // syncToDisk (renames and removals on disk): a handle, or -1.
  virtual int openFolder() = 0;
  // Whether `name` still names the very file open as `handle` (the same device and
  // inode): false when a rename has put another file under the name, or it names none.
  virtual bool isOpenUnder(int handle, const char* name) = 0;

  // Folders below the current directory, for the backups of the pair (learning/pair_backup.h).
  // A folder made with mode 0700: 0, or -1 (also when the name exists).
  virtual int makeFolder(const char* name) = 0;
  // A second name `to` (a hard link) for the file `from`: 0, or -1.
  virtual int link(const char* from, const char* to) = 0;
  // Each name in the folder but "." and "..", in no set order: 0, or -1 when the folder
  // cannot be read.
  virtual int listFolder(const char* name, FolderNames& names) = 0;
  // The folder's files removed, then the folder itself: 0, or -1.
  virtual int removeFolder(const char* name) = 0;
  // The folder `from` renamed to `to`, which must not exist: 0, or -1.
  virtual int renameFolder(const char* from, const char* to) = 0;
  // A folder's handle, for syncToDisk: a handle, or -1.
  virtual int openSubfolder(const char* name) = 0;
  // What `name` is, links followed: 0; kNoSuchName when nothing is under it (a link that
  // leads nowhere included), or -1 when it cannot be told.
  virtual int describe(const char* name, FileDescription& description) = 0;
  static constexpr int kNoSuchName = -7;
  // The folder `path` as a path from the root without links, "." or "..", NUL-terminated
  // and within `size`: 0, or -1.
  virtual int realPath(const char* path, char* buffer, int size) = 0;
  // The open file's owner and group, and its permission bits: 0, or -1.
  virtual int setOwner(int handle, long owner, long group) = 0;
  virtual int setMode(int handle, unsigned mode) = 0;

  // When `name` itself is a symbolic link: what it points to, NUL-terminated and cut to
  // `size`, and its length; -1 when it is no link (or is missing).
  virtual int readLink(const char* name, char* buffer, int size) = 0;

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
  // The current folder's absolute path for an English line, NUL-terminated and cut to
  // `size`; a byte outside printable ASCII shows as '?'. "." when it cannot be told.
  virtual void folderPath(char* buffer, int size) = 0;

  // Why the last call that failed (or fell short) failed, in English whatever the locale:
  // the system's reason ("No such file or directory"), or our own where the system gave
  // none ("in use by another talk", "too large", "not a regular file"). Empty before any
  // failure.
  virtual const char* lastFailure() = 0;

protected:
  ~FileSystem() = default;
};

// The real files of the process's current directory.
FileSystem& posixFileSystem();
