#include "platform/whole_file_replacement.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system_reason.h"
#include "platform/whole_transfer.h"

namespace {

// As the kernel counts them (40 links in one path): a loop ends in ELOOP, as open would.
constexpr int kMaxLinks = 40;
// The part of the target's name that a temporary name keeps, so that it stays a name.
constexpr int kNameInTemporary = 200;
constexpr int kTemporaryTries = 100;

FileIdentity identityOf(const struct stat& attributes) {
  return {static_cast<std::uint64_t>(attributes.st_dev),
          static_cast<std::uint64_t>(attributes.st_ino)};
}

// `a` and `b` joined into `out`: false when it does not fit.
bool join(char* out, int capacity, const char* a, const char* b) {
  const int written = std::snprintf(out, static_cast<size_t>(capacity), "%s%s", a, b);
  return written >= 0 && written < capacity;
}

} // namespace

bool identifyFile(const char* path, FileIdentity& identity) {
  struct stat attributes;
  if (::stat(path, &attributes) != 0) return false;
  identity = identityOf(attributes);
  return true;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

bool folderLiesWithin(const char* realFolder, const FileIdentity& ancestor) {
  char folder[WholeFileReplacement::kPathCapacity];
  if (!join(folder, sizeof folder, realFolder, "")) return false;
  for (;;) {
    FileIdentity identity;
    if (identifyFile(folder, identity) && sameFile(identity, ancestor)) return true;
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr || (slash == folder && folder[1] == '\0')) return false;
    slash[slash == folder ? 1 : 0] = '\0';
  }
}

int WholeFileReplacement::find(const char* path) {
  abandon();
  exists_ = false;
  kindError_ = 0;
  owner_ = group_ = -1;
  mode_ = 0600;
  char current[kPathCapacity];
  if (!join(current, sizeof current, path, "")) {
    errno = ENAMETOOLONG;
    return fail();
  }
  struct stat attributes;
  for (int links = 0;; ++links) {
    if (::lstat(current, &attributes) != 0) {
      if (errno != ENOENT) return fail();
      break; // a new file, or a link that leads to one
    }
    if (!S_ISLNK(attributes.st_mode)) {
      exists_ = true;
      break;
    }
    char target[kPathCapacity];
    const ssize_t length = ::readlink(current, target, sizeof target - 1);
    if (length < 0) return fail();
    target[length] = '\0';
    if (links == kMaxLinks) {
      errno = ELOOP;
      return fail();
    }
    // A relative link is read from the folder of the link itself.
    char* slash = std::strrchr(current, '/');
    if (target[0] != '/' && slash != nullptr) {
      slash[1] = '\0';
      char joined[kPathCapacity];
      if (!join(joined, sizeof joined, current, target)) {
        errno = ENAMETOOLONG;
        return fail();
      }
      std::memcpy(current, joined, sizeof current);
    } else {
      std::memcpy(current, target, static_cast<size_t>(length) + 1);
    }
  }
  char* slash = std::strrchr(current, '/');
  const char* name = slash == nullptr ? current : slash + 1;
  if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
    errno = EISDIR;
    return fail();
  }
  kindError_ = !exists_ || S_ISREG(attributes.st_mode) ? 0
               : S_ISDIR(attributes.st_mode)           ? EISDIR
                                                       : -1;
  if (!join(name_, sizeof name_, name, "")) {
    errno = ENAMETOOLONG;
    return fail();
  }
  if (slash == nullptr) {
    std::strcpy(current, ".");
  } else if (slash == current) {
    current[1] = '\0'; // the root folder
  } else {
    *slash = '\0';
  }
  static_assert(kPathCapacity >= PATH_MAX, "realpath fills a buffer of PATH_MAX bytes");
  if (::realpath(current, folder_) == nullptr) return fail();
  if (exists_) {
    identity_ = identityOf(attributes);
    mode_ = attributes.st_mode & 07777;
    owner_ = static_cast<long>(attributes.st_uid);
    group_ = static_cast<long>(attributes.st_gid);
  }
  return 0;
}

int WholeFileReplacement::begin() {
  abandon();
  renamed_ = false;
  if (kindError_ > 0) {
    errno = kindError_;
    return fail();
  }
  if (kindError_ < 0) {
    std::snprintf(failure_, sizeof failure_, "not a regular file");
    return -1;
  }
  for (int attempt = 1; attempt <= kTemporaryTries; ++attempt) {
    const int written = std::snprintf(temporary_, sizeof temporary_, "%s/.%.*s.%ld-%d.tmp",
                                      folder_, kNameInTemporary, name_,
                                      static_cast<long>(::getpid()), attempt);
    if (written < 0 || written >= static_cast<int>(sizeof temporary_)) {
      temporary_[0] = '\0';
      errno = ENAMETOOLONG;
      return fail();
    }
    do {
      handle_ = ::open(temporary_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (handle_ < 0 && errno == EINTR);
    if (handle_ >= 0) break;
    const int error = errno;
    temporary_[0] = '\0';
    errno = error;
    if (errno != EEXIST) return fail();
  }
  if (handle_ < 0) return fail();
  // The owner first: a change of owner clears the set-id bits that the mode then sets.
  // Only root may give a file away; anyone else keeps a file of their own.
  if (owner_ >= 0) {
    const int given = ::fchown(handle_, static_cast<uid_t>(owner_), static_cast<gid_t>(group_));
    (void)given;
  }
  if (::fchmod(handle_, static_cast<mode_t>(mode_)) != 0) return fail();
  return 0;
}

int WholeFileReplacement::append(const char* bytes, int count) {
  const Transferred written = transferWhole(count, [&](int done) {
    return ::write(handle_, bytes + done, static_cast<size_t>(count - done));
  });
  if (written.moved == count) return 0;
  if (!written.failed) errno = EIO; // the system moved no more bytes and said nothing
  return fail();
}

int WholeFileReplacement::finish() {
  if (::fsync(handle_) != 0) return fail();
  const int handle = handle_;
  handle_ = -1;
  if (::close(handle) != 0 && errno != EINTR) return fail();
  char target[kPathCapacity];
  if (!join(target, sizeof target, folder_, "/") ||
      !join(target + std::strlen(target), static_cast<int>(sizeof target - std::strlen(target)),
            name_, "")) {
    errno = ENAMETOOLONG;
    return fail();
  }
  if (::rename(temporary_, target) != 0) return fail();
  temporary_[0] = '\0';
  renamed_ = true;
  int folder;
  do {
    folder = ::open(folder_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (folder < 0 && errno == EINTR);
  if (folder < 0) return fail();
  // EINVAL: a file system that keeps no folder to sync; its renames are as safe as it is.
  const bool synced = ::fsync(folder) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(folder);
  errno = error;
  return synced ? 0 : fail();
}

void WholeFileReplacement::abandon() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
  if (temporary_[0] != '\0') ::unlink(temporary_);
  temporary_[0] = '\0';
}

// The reason in English, so that the message stays English everywhere.
int WholeFileReplacement::fail() {
  std::snprintf(failure_, sizeof failure_, "%s", systemReason(errno));
  return -1;
}
