// Files over POSIX handles: no stdio buffering, bytes exactly as they are, created
// files readable and writable by the owner only.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"

namespace {

class PosixFileSystem final : public FileSystem {
public:
  bool exists(const char* name) override {
    struct stat attributes;
    return ::stat(name, &attributes) == 0;
  }

  int open(const char* name, FileOpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
    case FileOpenMode::readOnly: flags |= O_RDONLY; break;
    case FileOpenMode::readWrite: flags |= O_RDWR; break;
    case FileOpenMode::createReadWrite: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case FileOpenMode::createNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    int fd;
    do {
      fd = ::open(name, flags, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }

  // As for writes: a record comes in whole or the read is short at the end of the file
  // (or at a failure after some bytes), never short only because the system paused.
  int read(int handle, void* buffer, int count) override {
    char* bytes = static_cast<char*>(buffer);
    int done = 0;
    while (done < count) {
      const ssize_t n = ::read(handle, bytes + done, static_cast<size_t>(count - done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && done == 0) return -1;
      if (n <= 0) break;
      done += static_cast<int>(n);
    }
    return done;
  }

  // A record is written whole or reported short: a partial transfer is continued
  // until the count is reached or the system refuses more.
  int write(int handle, const void* buffer, int count) override {
    const char* bytes = static_cast<const char*>(buffer);
    int written = 0;
    while (written < count) {
      const ssize_t n = ::write(handle, bytes + written, static_cast<size_t>(count - written));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<int>(n);
    }
    return written;
  }

  std::int32_t seek(int handle, std::int32_t offset, SeekOrigin origin) override {
    int whence = SEEK_SET;
    if (origin == SeekOrigin::current) whence = SEEK_CUR;
    if (origin == SeekOrigin::end) whence = SEEK_END;
    const off_t position = ::lseek(handle, offset, whence);
    if (position < 0 || position > INT32_MAX) return -1;
    return static_cast<std::int32_t>(position);
  }

  int setLength(int handle, std::int32_t length) override {
    int result;
    do {
      result = ::ftruncate(handle, length);
    } while (result < 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
  }

  void close(int handle) override { ::close(handle); }

  int readAt(int handle, void* buffer, int count, std::int32_t offset) override {
    char* bytes = static_cast<char*>(buffer);
    int done = 0;
    while (done < count) {
      const ssize_t n =
          ::pread(handle, bytes + done, static_cast<size_t>(count - done), offset + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && done == 0) return -1;
      if (n <= 0) break;
      done += static_cast<int>(n);
    }
    return done;
  }

  int writeAt(int handle, const void* buffer, int count, std::int32_t offset) override {
    const char* bytes = static_cast<const char*>(buffer);
    int written = 0;
    while (written < count) {
      const ssize_t n = ::pwrite(handle, bytes + written, static_cast<size_t>(count - written),
                                 offset + written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<int>(n);
    }
    return written;
  }

  int lockExclusive(int handle) override {
    int result;
    do {
      result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result < 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
  }

  int syncToDisk(int handle) override { return ::fsync(handle) == 0 ? 0 : -1; }

  int rename(const char* from, const char* to) override {
    return std::rename(from, to) == 0 ? 0 : -1;
  }

  int remove(const char* name) override { return ::unlink(name) == 0 ? 0 : -1; }
};

} // namespace

FileSystem& posixFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}
