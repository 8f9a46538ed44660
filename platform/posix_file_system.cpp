// Files over POSIX handles: no stdio buffering, bytes exactly as they are, created
// files readable and writable by the owner only.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio> // renameat, renameat2
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "platform/interrupted_call.h"
#include "platform/system_reason.h"
#include "platform/whole_transfer.h"
#include "text/sjis_text.h"

namespace {

constexpr char kInUse[] = "in use by another talk";
constexpr char kNotRegular[] = "not a regular file";
constexpr char kTooLarge[] = "too large";
constexpr char kShortTransfer[] = "short transfer";
constexpr char kSymbolicLink[] = "not a regular file (a symbolic link)";
constexpr char kOwnedByOther[] = "owned by another user";
constexpr char kWritableByOthers[] = "writable by other users";
constexpr char kWritableByGroup[] = "writable by a group that is not its owner's alone";

constexpr char kAclWriters[] = "writable by another user or group through its ACL";

// Whether the group provably holds the owner and nobody else: it is the owner's private
// group (the owner's primary group, of the owner's name), lists no member but the owner,
// and no other account has it as primary group. Whatever cannot be read counts against.
bool isOwnersPrivateGroup(uid_t owner, gid_t group) {
  const struct passwd* user = ::getpwuid(owner);
  if (user == nullptr || user->pw_gid != group) return false;
  char name[256];
  SjisText::copy(name, sizeof name, user->pw_name); // getpwent reuses the entry
  if (std::strlen(user->pw_name) >= sizeof name) return false;
  const struct group* entry = ::getgrgid(group);
  if (entry == nullptr || std::strcmp(entry->gr_name, name) != 0 || entry->gr_mem == nullptr) {
    return false;
  }
  for (char* const* member = entry->gr_mem; *member != nullptr; ++member) {
    if (std::strcmp(*member, name) != 0) return false;
  }
  // nogroup, or a shared "users", is many accounts' primary group.
  bool alone = true;
  ::setpwent();
  for (;;) {
    errno = 0;
    const struct passwd* account = ::getpwent();
    if (account == nullptr) {
      if (errno != 0 && errno != ENOENT) alone = false; // the list could not be read whole
      break;
    }
    if (account->pw_gid == group && account->pw_uid != owner) {
      alone = false;
      break;
    }
  }
  ::endpwent();
  return alone;
}

// Whether an ACL entry lets a named user (other than the owner) or a named group write
// the folder: its w under the mask. A file system without ACLs has none.
int aclLetsOthersWrite(int handle, uid_t owner) {
  const acl_t acl = ::acl_get_fd(handle);
  if (acl == nullptr) return errno == ENOTSUP || errno == ENOSYS ? 0 : -1;
  bool maskAllowsWrite = true; // no mask: the entries count as they are
  bool namedWriter = false;
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t permissions;
    if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &permissions) != 0) {
      ::acl_free(acl);
      return -1;
    }
    const bool writes = ::acl_get_perm(permissions, ACL_WRITE) == 1;
    if (tag == ACL_MASK) maskAllowsWrite = writes;
    if (tag == ACL_GROUP && writes) namedWriter = true;
    if (tag == ACL_USER && writes) {
      const auto* qualifier = static_cast<const uid_t*>(::acl_get_qualifier(entry));
      if (qualifier == nullptr || *qualifier != owner) namedWriter = true;
      if (qualifier != nullptr) ::acl_free(const_cast<uid_t*>(qualifier));
    }
  }
  ::acl_free(acl);
  return namedWriter && maskAllowsWrite ? 1 : 0;
}

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::folder;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::device;
  if (S_ISSOCK(mode)) return FileKind::socket;
  return FileKind::other;
}

static_assert(FileSystem::kMemoryFolder == AT_FDCWD, "the memory folder is the current one");

class PosixFileSystem final : public FileSystem {
public:
  // O_NONBLOCK: a FIFO opens at once (and is then refused) instead of waiting for a
  // writer; on a regular file it changes nothing.
  int openAt(int at, const char* name, FileOpenMode mode) override {
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
    case FileOpenMode::readOnly: flags |= O_RDONLY; break;
    case FileOpenMode::readWrite: flags |= O_RDWR; break;
    case FileOpenMode::createReadWrite: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case FileOpenMode::createNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case FileOpenMode::readOnlyNoFollow: flags |= O_RDONLY | O_NOFOLLOW; break;
    case FileOpenMode::folder: flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC; break;
    case FileOpenMode::folderNames: flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC; break;
    }
    const int fd = retried([&] { return ::openat(at, name, flags, 0600); });
    if (mode == FileOpenMode::folder || mode == FileOpenMode::folderNames) {
      if (fd < 0) noteSystemFailure();
      return fd;
    }
    if (fd < 0) {
      noteSystemFailure();
      if (errno == EEXIST && mode == FileOpenMode::createNew) return kNameTaken;
      if (errno == ELOOP && mode == FileOpenMode::readOnlyNoFollow) {
        note(kSymbolicLink);
        return kNotRegularFile;
      }
      // A socket cannot be opened at all; it is as odd as a FIFO.
      struct stat attributes;
      if (errno == ENXIO && ::fstatat(at, name, &attributes, 0) == 0 &&
          !S_ISREG(attributes.st_mode) && !S_ISDIR(attributes.st_mode)) {
        note(kNotRegular);
        return kNotRegularFile;
      }
      return -1;
    }
    struct stat attributes;
    if (::fstat(fd, &attributes) != 0 || !S_ISREG(attributes.st_mode)) {
      const bool directory = S_ISDIR(attributes.st_mode);
      ::close(fd);
      if (!directory) {
        note(kNotRegular);
        return kNotRegularFile;
      }
      errno = EISDIR; // as an open for writing says it
      noteSystemFailure();
      return -1;
    }
    return fd;
  }

  int describeAt(int at, const char* name, FileDescription& description) override {
    struct stat attributes;
    if (::fstatat(at, name, &attributes, name[0] == '\0' ? AT_EMPTY_PATH : 0) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return kNoSuchName;
      noteSystemFailure();
      return -1;
    }
    description.kind = kindOf(attributes.st_mode);
    description.identity = {static_cast<std::uint64_t>(attributes.st_dev),
                            static_cast<std::uint64_t>(attributes.st_ino)};
    description.mode = attributes.st_mode & 07777;
    description.owner = static_cast<long>(attributes.st_uid);
    description.group = static_cast<long>(attributes.st_gid);
    return 0;
  }

  int readLinkAt(int at, const char* name, char* buffer, int size) override {
    if (size <= 0) return -1;
    const ssize_t length = ::readlinkat(at, name, buffer, static_cast<std::size_t>(size - 1));
    if (length < 0) return succeeded(false);
    buffer[length] = '\0';
    return static_cast<int>(length);
  }

  // RENAME_NOREPLACE: a plain rename would put a folder over an empty one of that name. A
  // file system without it gets the test first (the caller holds the memory lock).
  int renameAt(int at, const char* from, const char* to, RenameMode mode) override {
    if (mode == RenameMode::replace) return succeeded(::renameat(at, from, at, to) == 0);
    if (::renameat2(at, from, at, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return succeeded(false);
    struct stat attributes;
    if (::fstatat(at, to, &attributes, AT_SYMLINK_NOFOLLOW) == 0) {
      errno = EEXIST;
      return succeeded(false);
    }
    return succeeded(::renameat(at, from, at, to) == 0);
  }

  int removeAt(int at, const char* name, FileKind kind) override {
    return succeeded(::unlinkat(at, name, kind == FileKind::folder ? AT_REMOVEDIR : 0) == 0);
  }

  int makeFolderAt(int at, const char* name) override {
    if (::mkdirat(at, name, 0700) == 0) return 0;
    noteSystemFailure();
    return errno == EEXIST ? kNameTaken : -1;
  }

  int linkAt(int at, const char* from, const char* to) override {
    return succeeded(::linkat(at, from, at, to, 0) == 0);
  }

  int listFolderAt(int at, const char* name, FolderNames& names) override {
    const int fd = retried([&] { return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    DIR* folder = fd < 0 ? nullptr : ::fdopendir(fd);
    if (folder == nullptr) {
      noteSystemFailure();
      if (fd >= 0) ::close(fd);
      return -1;
    }
    while (const dirent* entry = ::readdir(folder)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names.take(entry->d_name);
      }
    }
    ::closedir(folder);
    return 0;
  }

  std::int32_t size(int handle) override {
    const off_t position = ::lseek(handle, 0, SEEK_END);
    if (position < 0) {
      noteSystemFailure();
      return -1;
    }
    if (position > INT32_MAX) { // beyond what a 32-bit offset can say
      note(kTooLarge);
      return -1;
    }
    return static_cast<std::int32_t>(position);
  }

  int setLength(int handle, std::int32_t length) override {
    return succeeded(retried([&] { return ::ftruncate(handle, length); }) == 0);
  }

  void close(int handle) override { ::close(handle); }

  // A record comes in or goes out whole, or the transfer is short at the end of the file
  // or at a failure after some bytes; never short only because the system paused
  // (whole_transfer.h). A read that fails before any byte is -1. A failure, or a write
  // that the system refuses to continue, is noted for lastFailure.
  int readAt(int handle, void* buffer, int count, std::int32_t offset) override {
    const Transferred read = transferWhole(count, [&](int done) {
      return ::pread(handle, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done),
                     static_cast<off_t>(offset) + done);
    });
    if (read.failed) noteSystemFailure();
    return read.failed && read.moved == 0 ? -1 : read.moved;
  }

  int writeAt(int handle, const void* buffer, int count, std::int32_t offset) override {
    const Transferred written = transferWhole(count, [&](int done) {
      return ::pwrite(handle, static_cast<const char*>(buffer) + done,
                      static_cast<size_t>(count - done), static_cast<off_t>(offset) + done);
    });
    if (written.failed) {
      noteSystemFailure();
    } else if (written.moved < count) {
      note(kShortTransfer);
    }
    return written.moved;
  }

  int lockExclusive(int handle) override {
    const int result = retried([&] { return ::flock(handle, LOCK_EX | LOCK_NB); });
    if (result != 0 && errno == EWOULDBLOCK) note(kInUse);
    else if (result != 0) noteSystemFailure();
    return result == 0 ? 0 : -1;
  }

  int syncToDisk(int handle) override {
    if (retried([&] { return ::fsync(handle); }) == 0) return 0;
    const int error = errno;
    struct stat attributes;
    if (error == EINVAL && ::fstat(handle, &attributes) == 0 && S_ISDIR(attributes.st_mode)) {
      return 0;
    }
    errno = error;
    return succeeded(false);
  }

  int setOwner(int handle, long owner, long group) override {
    return succeeded(retried([&] {
      return ::fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group));
    }) == 0);
  }

  int setMode(int handle, unsigned mode) override {
    return succeeded(retried([&] { return ::fchmod(handle, static_cast<mode_t>(mode)); }) == 0);
  }

  int realPath(const char* path, char* buffer, int size) override {
    char real[PATH_MAX];
    if (::realpath(path, real) == nullptr) return succeeded(false);
    if (std::strlen(real) >= static_cast<std::size_t>(size)) {
      errno = ENAMETOOLONG;
      return succeeded(false);
    }
    SjisText::copy(buffer, size, real);
    return 0;
  }

  int enterFolder(const char* path) override {
    if (::chdir(path) == 0) return 0;
    noteSystemFailure();
    return errno == ENOENT ? kNoSuchName : -1;
  }

  int currentFolder(char* out, int capacity) override {
    if (capacity < 2 || ::getcwd(out, static_cast<size_t>(capacity)) == nullptr) return -1;
    return static_cast<int>(std::strlen(out));
  }

  int checkOwnFolder(int handle) override {
    struct stat attributes;
    if (::fstat(handle, &attributes) != 0) return succeeded(false);
    if (attributes.st_uid != ::geteuid()) {
      note(kOwnedByOther);
      return kAnotherUsersFolder;
    }
    const int throughAcl = aclLetsOthersWrite(handle, attributes.st_uid);
    if (throughAcl != 0) {
      note(throughAcl > 0 ? kAclWriters : systemReason(errno));
      return throughAcl > 0 ? kWritableThroughAcl : -1;
    }
    if ((attributes.st_mode & S_IWOTH) != 0) {
      note(kWritableByOthers);
      return -1;
    }
    // The accounts are walked only for a folder that its group may write.
    if ((attributes.st_mode & S_IWGRP) != 0 &&
        !isOwnersPrivateGroup(attributes.st_uid, attributes.st_gid)) {
      note(kWritableByGroup);
      return kGroupNotOwnersAlone;
    }
    return 0;
  }

  const char* lastFailure() override { return lastFailure_.text(); }

private:
  int succeeded(bool ok) {
    if (!ok) noteSystemFailure();
    return ok ? 0 : -1;
  }

  // The reason in English, so that the English hint stays English everywhere.
  void noteSystemFailure() { lastFailure_.noteSystem(errno); }

  void note(const char* reason) { lastFailure_.note(reason); }

  FailureReason lastFailure_; // lastFailure's reason
};

} // namespace

FileSystem& posixFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}
