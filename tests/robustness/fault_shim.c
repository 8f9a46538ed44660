/* A preloaded library that sits between the programs and the C library and breaks the
 * operations on the learning files on purpose.
 *
 * Only files whose base name is BUN.DAT, MATRIX.DAT, BUN.TMP, MATRIX.TMP or PAIR.NEW, the
 * folder "." itself (not "." read from another folder's handle), and the files that KOTOBA_FAULT_WATCH names, are watched; and for the
 * backups of the pair, a link made to one of those files (link) and the folders made,
 * removed and renamed inside the folder "backups" (mkdir, rmdir, renamedir: renameat2,
 * which a folder's rename goes through; rmdir also as unlinkat with AT_REMOVEDIR);
 * every other file and the console pass through untouched. The descriptors opened on
 * those names are followed through dup, dup2, dup3, fcntl(F_DUPFD) and close.
 *
 * KOTOBA_FAULT      a fault plan "kind:n:mode,..." (tests/support/fault_plan.h): the n-th
 *                   operation of that kind (1-based, counted over all watched files)
 *                   misbehaves; eio and enospc fail with that errno, later writes after
 *                   enospc and short with ENOSPC, kill is SIGKILL; delay waits
 *                   KOTOBA_FAULT_DELAY_MS milliseconds (default 1000) first.
 * KOTOBA_FAULT_LOG  a file to which one line per watched operation is appended:
 *                   "seq kind n file fd offset count result errno data" with the bytes of
 *                   every transfer that changed a file in hex (data "-" otherwise); for
 *                   open the count is the flags, for rename the file is "FROM>TO".
 * KOTOBA_FAULT_TIME seconds that time() reports, so that every "random" pick of a run is
 *                   the same in every run.
 * KOTOBA_FAULT_WATCH a text: the files whose base name holds it are watched too (an
 *                   export file "memory.txt" and its temporary ".memory.txt.1-1.tmp");
 *                   the log names them by this text.
 * KOTOBA_FAULT_RESUME a path: a delay ends as soon as a file exists there (looked for
 *                   every millisecond), KOTOBA_FAULT_DELAY_MS at the latest; so a test
 *                   lets the delayed program go on once it has done what the delay is for.
 * KOTOBA_FAULT_PAUSED a path: created when a delay begins, so that a test knows the program
 *                   is held there and changes nothing until it resumes.
 */
#define _GNU_SOURCE
/* Fortified headers would wrap open and read in inline functions of the same names. */
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "tests/support/fault_plan.h"

/* The plan's operations and modes, by the shorter names used here. */
enum Kind { kOpen = kFaultOpen, kRead = kFaultRead, kPread = kFaultPread, kWrite = kFaultWrite,
            kPwrite = kFaultPwrite, kLseek = kFaultLseek, kFtruncate = kFaultFtruncate,
            kFsync = kFaultFsync, kRename = kFaultRename, kUnlink = kFaultUnlink,
            kFlock = kFaultFlock, kLink = kFaultLink, kMkdir = kFaultMkdir, kRmdir = kFaultRmdir,
            kRenameFolder = kFaultRenameFolder, kKindCount = kFaultOperationCount };
#define kKindNames kFaultOperationNames

enum Mode { kNone = kFaultNone, kEio = kFaultEio, kEnospc = kFaultEnospc, kShort = kFaultShort,
            kPart = kFaultPart, kKill = kFaultKill, kKillAfter = kFaultKillAfter,
            kDelay = kFaultDelay };

#define kMaxFaults 16
#define kMaxFds 4096


static struct {
  int ready;
  struct PlannedFault faults[kMaxFaults];
  int faultCount;
  unsigned long counts[kKindCount];
  unsigned long sequence;
  int diskFull;
  int logFd;
  int fixedTime;
  time_t fixedSeconds;
  long delayMilliseconds;
  const char* extraName;  /* KOTOBA_FAULT_WATCH, or NULL */
  const char* resumePath; /* KOTOBA_FAULT_RESUME, or NULL */
  const char* pausedPath; /* KOTOBA_FAULT_PAUSED, or NULL */
  signed char watched[kMaxFds]; /* 0: not watched, else 1 + index into kWatchedNames */
} shim;

/* "." is the memory folder, which the programs lock and sync. */
static const char* const kWatchedNames[] = {"BUN.DAT", "MATRIX.DAT", "BUN.TMP", "MATRIX.TMP",
                                            "PAIR.NEW", "."};
#define kWatchedNameCount ((int)(sizeof kWatchedNames / sizeof kWatchedNames[0]))

/* The next definitions of the functions we stand in for. */
static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static int (*real_openat64)(int, const char*, int, ...);
static int (*real_close)(int);
static int (*real_dup)(int);
static int (*real_dup2)(int, int);
static int (*real_dup3)(int, int, int);
static int (*real_fcntl)(int, int, ...);
static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_pread)(int, void*, size_t, off_t);
static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
static off_t (*real_lseek)(int, off_t, int);
static int (*real_ftruncate)(int, off_t);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_rename)(const char*, const char*);
static int (*real_renameat)(int, const char*, int, const char*);
static int (*real_unlink)(const char*);
static int (*real_unlinkat)(int, const char*, int);
static int (*real_flock)(int, int);
static int (*real_link)(const char*, const char*);
static int (*real_linkat)(int, const char*, int, const char*, int);
static int (*real_mkdir)(const char*, mode_t);
static int (*real_mkdirat)(int, const char*, mode_t);
static int (*real_rmdir)(const char*);
static int (*real_renameat2)(int, const char*, int, const char*, unsigned int);
static time_t (*real_time)(time_t*);

/* dlsym gives an object pointer; copying its bytes keeps ISO C quiet about the cast. */
static void resolve(void* slot, const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  memcpy(slot, &symbol, sizeof symbol);
}

static void setUp(void) {
  if (shim.ready) return;
  resolve(&real_open, "open");
  resolve(&real_open64, "open64");
  resolve(&real_openat, "openat");
  resolve(&real_openat64, "openat64");
  resolve(&real_close, "close");
  resolve(&real_dup, "dup");
  resolve(&real_dup2, "dup2");
  resolve(&real_dup3, "dup3");
  resolve(&real_fcntl, "fcntl");
  resolve(&real_read, "read");
  resolve(&real_write, "write");
  resolve(&real_pread, "pread");
  resolve(&real_pwrite, "pwrite");
  resolve(&real_lseek, "lseek");
  resolve(&real_ftruncate, "ftruncate");
  resolve(&real_fsync, "fsync");
  resolve(&real_fdatasync, "fdatasync");
  resolve(&real_rename, "rename");
  resolve(&real_renameat, "renameat");
  resolve(&real_unlink, "unlink");
  resolve(&real_unlinkat, "unlinkat");
  resolve(&real_flock, "flock");
  resolve(&real_link, "link");
  resolve(&real_linkat, "linkat");
  resolve(&real_mkdir, "mkdir");
  resolve(&real_mkdirat, "mkdirat");
  resolve(&real_rmdir, "rmdir");
  resolve(&real_renameat2, "renameat2");
  resolve(&real_time, "time");
  shim.logFd = -1;
  shim.ready = 1;
  const char* faults = getenv("KOTOBA_FAULT");
  if (faults != NULL) shim.faultCount = parseFaultPlan(faults, shim.faults, kMaxFaults);
  const char* seconds = getenv("KOTOBA_FAULT_TIME");
  if (seconds != NULL && *seconds != '\0') {
    shim.fixedTime = 1;
    shim.fixedSeconds = (time_t)strtoll(seconds, NULL, 10);
  }
  const char* delay = getenv("KOTOBA_FAULT_DELAY_MS");
  shim.delayMilliseconds = delay != NULL && *delay != '\0' ? strtol(delay, NULL, 10) : 1000;
  const char* extra = getenv("KOTOBA_FAULT_WATCH");
  shim.extraName = extra != NULL && *extra != '\0' ? extra : NULL;
  const char* resume = getenv("KOTOBA_FAULT_RESUME");
  shim.resumePath = resume != NULL && *resume != '\0' ? resume : NULL;
  const char* paused = getenv("KOTOBA_FAULT_PAUSED");
  shim.pausedPath = paused != NULL && *paused != '\0' ? paused : NULL;
  const char* log = getenv("KOTOBA_FAULT_LOG");
  if (log != NULL && *log != '\0') {
    shim.logFd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
}

__attribute__((constructor)) static void setUpEarly(void) { setUp(); }

/* The watched name index (1-based) of a path's base name, or 0. */
static int watchedName(const char* path) {
  if (path == NULL) return 0;
  const char* slash = strrchr(path, '/');
  const char* base = slash == NULL ? path : slash + 1;
  for (int i = 0; i < kWatchedNameCount; ++i) {
    if (strcmp(base, kWatchedNames[i]) == 0) return i + 1;
  }
  if (shim.extraName != NULL && strstr(base, shim.extraName) != NULL) return kWatchedNameCount + 1;
  return 0;
}

/* The same for a name read from the folder `directory`: "." there is that other folder
 * (an export's), not the memory folder. */
static int watchedNameAt(int directory, const char* path) {
  if (directory != AT_FDCWD && path != NULL && strcmp(path, ".") == 0) return 0;
  return watchedName(path);
}

/* A watched name index as the log shows it. */
static const char* watchedNameText(int name) {
  return name == kWatchedNameCount + 1 ? shim.extraName : kWatchedNames[name - 1];
}

static int watchedFd(int fd) { return fd >= 0 && fd < kMaxFds ? shim.watched[fd] : 0; }
static void watch(int fd, int name) {
  if (fd >= 0 && fd < kMaxFds) shim.watched[fd] = (signed char)name;
}
static const char* fdName(int fd) {
  const int name = watchedFd(fd);
  return name == 0 ? "?" : watchedNameText(name);
}

/* Counts one operation of `kind` and returns the fault planned for it, if any. */
static int countOperation(int kind, unsigned long* number) {
  ++shim.sequence;
  *number = ++shim.counts[kind];
  return plannedFaultMode(shim.faults, shim.faultCount, kind, *number);
}

static void logBytes(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = real_write(shim.logFd, text, length);
    if (n <= 0) return;
    text += n;
    length -= (size_t)n;
  }
}

static void logOperation(int kind, unsigned long number, const char* file, int fd, long long offset,
                         long long count, long long result, int error, const void* data,
                         long long dataLength) {
  if (shim.logFd < 0) return;
  char line[512];
  int length = snprintf(line, sizeof line, "%lu %s %lu %s %d %lld %lld %lld %d ", shim.sequence,
                        kKindNames[kind], number, file, fd, offset, count, result, error);
  if (length < 0) return;
  if (length > (int)sizeof line - 1) length = (int)sizeof line - 1;
  logBytes(line, (size_t)length);
  if (data == NULL || dataLength <= 0) {
    logBytes("-\n", 2);
    return;
  }
  static const char digits[] = "0123456789abcdef";
  const unsigned char* bytes = (const unsigned char*)data;
  char hex[512];
  long long done = 0;
  while (done < dataLength) {
    int used = 0;
    while (done < dataLength && used < (int)sizeof hex - 1) {
      hex[used++] = digits[bytes[done] >> 4];
      hex[used++] = digits[bytes[done] & 15];
      ++done;
    }
    logBytes(hex, (size_t)used);
  }
  logBytes("\n", 1);
}

static void killNow(void) {
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

/* What a fault does before the operation: 1 when the operation must fail with errno set. */
static int failsBefore(int mode) {
  if (mode == kEio) {
    errno = EIO;
    return 1;
  }
  if (mode == kEnospc) {
    errno = ENOSPC;
    return 1;
  }
  if (mode == kKill) killNow();
  if (mode == kDelay && shim.pausedPath != NULL) {
    const int paused = real_open(shim.pausedPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (paused >= 0) close(paused);
  }
  if (mode == kDelay && shim.resumePath != NULL) {
    for (long waited = 0; waited < shim.delayMilliseconds && access(shim.resumePath, F_OK) != 0;
         ++waited) {
      struct timespec pause = {0, 1000000L};
      while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
      }
    }
  } else if (mode == kDelay) {
    struct timespec pause = {shim.delayMilliseconds / 1000, shim.delayMilliseconds % 1000 * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  return 0;
}

/* Runs `call` unless the fault fails the operation first; `result` and `error` then hold
   what the operation gives back and the errno it leaves. */
#define CALL_UNLESS_FAULT(fault, result, error, call) \
  do {                                                \
    if (failsBefore(fault)) {                         \
      (result) = -1;                                  \
      (error) = errno;                                \
    } else {                                          \
      (result) = (call);                              \
      (error) = (result) < 0 ? errno : 0;             \
    }                                                 \
  } while (0)

/* After the operation is logged: a kill-after fault ends the process, otherwise the
   operation's errno is put back for the caller. */
static void endOperation(int fault, int error) {
  if (fault == kKillAfter) killNow();
  errno = error;
}

static int openWatched(int fd, const char* path, int flags, mode_t mode, int name,
                       int (*realCall)(int, const char*, int, ...)) {
  unsigned long number;
  const int fault = countOperation(kOpen, &number);
  int result;
  int error;
  CALL_UNLESS_FAULT(fault, result, error,
                    fd == AT_FDCWD && realCall == NULL ? real_open(path, flags, mode)
                                                       : realCall(fd, path, flags, mode));
  if (result >= 0) watch(result, name);
  logOperation(kOpen, number, watchedNameText(name), result, 0, flags, result, error, NULL, 0);
  endOperation(fault, error);
  return result;
}

static mode_t modeArgument(int flags, va_list arguments) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    return (mode_t)va_arg(arguments, int);
  }
  return 0;
}

int open(const char* path, int flags, ...) {
  setUp();
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  const int name = watchedName(path);
  if (name == 0) return real_open(path, flags, mode);
  return openWatched(AT_FDCWD, path, flags, mode, name, NULL);
}

int open64(const char* path, int flags, ...) {
  setUp();
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  const int name = watchedName(path);
  if (name == 0) return real_open64(path, flags, mode);
  return openWatched(AT_FDCWD, path, flags, mode, name, NULL);
}

int openat(int directory, const char* path, int flags, ...) {
  setUp();
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  const int name = watchedNameAt(directory, path);
  if (name == 0) return real_openat(directory, path, flags, mode);
  return openWatched(directory, path, flags, mode, name, real_openat);
}

int openat64(int directory, const char* path, int flags, ...) {
  setUp();
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  const int name = watchedNameAt(directory, path);
  if (name == 0) return real_openat64(directory, path, flags, mode);
  return openWatched(directory, path, flags, mode, name, real_openat64);
}

/* The fortified forms that some builds call instead. */
int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

int close(int fd) {
  setUp();
  const int result = real_close(fd);
  if (result == 0 || errno != EBADF) watch(fd, 0);
  return result;
}

int dup(int fd) {
  setUp();
  const int result = real_dup(fd);
  if (result >= 0) watch(result, watchedFd(fd));
  return result;
}

int dup2(int fd, int target) {
  setUp();
  const int result = real_dup2(fd, target);
  if (result >= 0) watch(result, watchedFd(fd));
  return result;
}

int dup3(int fd, int target, int flags) {
  setUp();
  const int result = real_dup3(fd, target, flags);
  if (result >= 0) watch(result, watchedFd(fd));
  return result;
}

static int fcntlCall(int fd, int command, va_list arguments) {
  /* Every command takes either nothing, an int or a pointer: a long carries each. */
  const long argument = va_arg(arguments, long);
  const int result = real_fcntl(fd, command, argument);
  if ((command == F_DUPFD || command == F_DUPFD_CLOEXEC) && result >= 0) {
    watch(result, watchedFd(fd));
  }
  return result;
}

int fcntl(int fd, int command, ...) {
  setUp();
  va_list arguments;
  va_start(arguments, command);
  const int result = fcntlCall(fd, command, arguments);
  va_end(arguments);
  return result;
}

int fcntl64(int fd, int command, ...) {
  setUp();
  va_list arguments;
  va_start(arguments, command);
  const int result = fcntlCall(fd, command, arguments);
  va_end(arguments);
  return result;
}

/* The bytes a faulted transfer moves: half of them for short, part and a killing write. */
static size_t faultedCount(int mode, size_t count) {
  return mode == kShort || mode == kPart || mode == kKill ? count / 2 : count;
}

static ssize_t readWatched(int kind, int fd, void* buffer, size_t count, off_t offset) {
  unsigned long number;
  const int fault = countOperation(kind, &number);
  const long long position = kind == kRead ? (long long)real_lseek(fd, 0, SEEK_CUR) : offset;
  ssize_t result;
  int error = 0;
  if (fault != kKill && failsBefore(fault)) {
    result = -1;
    error = errno;
  } else {
    if (fault == kKill) killNow();
    const size_t moved = faultedCount(fault, count);
    result = kind == kRead ? real_read(fd, buffer, moved) : real_pread(fd, buffer, moved, offset);
    error = result < 0 ? errno : 0;
  }
  logOperation(kind, number, fdName(fd), fd, position, (long long)count, result, error, NULL, 0);
  endOperation(fault, error);
  return result;
}

static ssize_t writeWatched(int kind, int fd, const void* buffer, size_t count, off_t offset) {
  unsigned long number;
  const int fault = countOperation(kind, &number);
  const long long position = kind == kWrite ? (long long)real_lseek(fd, 0, SEEK_CUR) : offset;
  ssize_t result;
  int error = 0;
  if (shim.diskFull && fault == kNone) {
    result = -1;
    error = ENOSPC;
  } else if (fault != kKill && failsBefore(fault)) {
    result = -1;
    error = errno;
    if (fault == kEnospc) shim.diskFull = 1;
  } else {
    const size_t moved = faultedCount(fault, count);
    result = kind == kWrite ? real_write(fd, buffer, moved)
                            : real_pwrite(fd, buffer, moved, offset);
    error = result < 0 ? errno : 0;
    if (fault == kShort) shim.diskFull = 1;
  }
  logOperation(kind, number, fdName(fd), fd, position, (long long)count, result, error, buffer,
               result > 0 ? result : 0);
  if (fault == kKill || fault == kKillAfter) killNow();
  errno = error;
  return result;
}

ssize_t read(int fd, void* buffer, size_t count) {
  setUp();
  if (!watchedFd(fd)) return real_read(fd, buffer, count);
  return readWatched(kRead, fd, buffer, count, 0);
}

ssize_t __read_chk(int fd, void* buffer, size_t count, size_t size) {
  (void)size;
  return read(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  setUp();
  if (!watchedFd(fd)) return real_pread(fd, buffer, count, offset);
  return readWatched(kPread, fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return pread(fd, buffer, count, offset);
}

ssize_t __pread_chk(int fd, void* buffer, size_t count, off_t offset, size_t size) {
  (void)size;
  return pread(fd, buffer, count, offset);
}

ssize_t __pread64_chk(int fd, void* buffer, size_t count, off_t offset, size_t size) {
  (void)size;
  return pread(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  setUp();
  if (!watchedFd(fd)) return real_write(fd, buffer, count);
  return writeWatched(kWrite, fd, buffer, count, 0);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  setUp();
  if (!watchedFd(fd)) return real_pwrite(fd, buffer, count, offset);
  return writeWatched(kPwrite, fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  return pwrite(fd, buffer, count, offset);
}

off_t lseek(int fd, off_t offset, int whence) {
  setUp();
  if (!watchedFd(fd)) return real_lseek(fd, offset, whence);
  unsigned long number;
  const int fault = countOperation(kLseek, &number);
  off_t result;
  int error;
  CALL_UNLESS_FAULT(fault, result, error, real_lseek(fd, offset, whence));
  logOperation(kLseek, number, fdName(fd), fd, (long long)offset, whence, (long long)result, error,
               NULL, 0);
  endOperation(fault, error);
  return result;
}

off_t lseek64(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }

int ftruncate(int fd, off_t length) {
  setUp();
  if (!watchedFd(fd)) return real_ftruncate(fd, length);
  unsigned long number;
  const int fault = countOperation(kFtruncate, &number);
  int result;
  int error;
  CALL_UNLESS_FAULT(fault, result, error, real_ftruncate(fd, length));
  logOperation(kFtruncate, number, fdName(fd), fd, (long long)length, 0, result, error, NULL, 0);
  endOperation(fault, error);
  return result;
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

static int syncWatched(int fd, int (*realCall)(int)) {
  unsigned long number;
  const int fault = countOperation(kFsync, &number);
  int result;
  int error;
  CALL_UNLESS_FAULT(fault, result, error, realCall(fd));
  logOperation(kFsync, number, fdName(fd), fd, 0, 0, result, error, NULL, 0);
  endOperation(fault, error);
  return result;
}

int fsync(int fd) {
  setUp();
  if (!watchedFd(fd)) return real_fsync(fd);
  return syncWatched(fd, real_fsync);
}

int fdatasync(int fd) {
  setUp();
  if (!watchedFd(fd)) return real_fdatasync(fd);
  return syncWatched(fd, real_fdatasync);
}

int flock(int fd, int operation) {
  setUp();
  if (!watchedFd(fd)) return real_flock(fd, operation);
  unsigned long number;
  const int fault = countOperation(kFlock, &number);
  int result;
  int error;
  CALL_UNLESS_FAULT(fault, result, error, real_flock(fd, operation));
  logOperation(kFlock, number, fdName(fd), fd, 0, operation, result, error, NULL, 0);
  endOperation(fault, error);
  return result;
}

static int renameWatched(int fromDirectory, const char* from, int toDirectory, const char* to) {
  unsigned long number;
  const int fault = countOperation(kRename, &number);
  int result;
  int error;
  CALL_UNLESS_FAULT(fault, result, error,
                    fromDirectory == AT_FDCWD && toDirectory == AT_FDCWD
                        ? real_rename(from, to)
                        : real_renameat(fromDirectory, from, toDirectory, to));
  const char* fromSlash = strrchr(from, '/');
  const char* toSlash = strrchr(to, '/');
  char names[160];
  snprintf(names, sizeof names, "%s>%s", fromSlash == NULL ? from : fromSlash + 1,
           toSlash == NULL ? to : toSlash + 1);
  logOperation(kRename, number, names, -1, 0, 0, result, error, NULL, 0);
  endOperation(fault, error);
  return result;
}

int rename(const char* from, const char* to) {
  setUp();
  if (watchedName(from) == 0 && watchedName(to) == 0) return real_rename(from, to);
  return renameWatched(AT_FDCWD, from, AT_FDCWD, to);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  setUp();
  if (watchedName(from) == 0 && watchedName(to) == 0) {
    return real_renameat(fromDirectory, from, toDirectory, to);
  }
  return renameWatched(fromDirectory, from, toDirectory, to);
}

static int inBackups(const char* path);
static int folderWatched(int kind, int directory, const char* path, mode_t mode);

static int unlinkWatched(int directory, const char* path, int flags) {
  unsigned long number;
  const int fault = countOperation(kUnlink, &number);
  int result;
  int error;
  CALL_UNLESS_FAULT(fault, result, error,
                    directory == AT_FDCWD && flags == 0 ? real_unlink(path)
                                                        : real_unlinkat(directory, path, flags));
  logOperation(kUnlink, number, watchedNameText(watchedName(path)), -1, 0, 0, result, error,
               NULL, 0);
  endOperation(fault, error);
  return result;
}

int unlink(const char* path) {
  setUp();
  if (watchedName(path) == 0) return real_unlink(path);
  return unlinkWatched(AT_FDCWD, path, 0);
}

int unlinkat(int directory, const char* path, int flags) {
  setUp();
  if ((flags & AT_REMOVEDIR) != 0) {
    if (!inBackups(path)) return real_unlinkat(directory, path, flags);
    return folderWatched(kRmdir, directory, path, 0);
  }
  if (watchedName(path) == 0) return real_unlinkat(directory, path, flags);
  return unlinkWatched(directory, path, flags);
}

/* ---- The backups of the pair ---- */

/* A path inside the backups folder (not the folder itself, made once). */
static int inBackups(const char* path) { return path != NULL && strstr(path, "backups/") != NULL; }

static const char* baseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash == NULL ? path : slash + 1;
}

static void logPair(int kind, unsigned long number, const char* from, const char* to, int result,
                    int error) {
  char names[160];
  snprintf(names, sizeof names, "%s>%s", baseName(from), baseName(to));
  logOperation(kind, number, names, -1, 0, 0, result, error, NULL, 0);
}

static int linkWatched(int fromDirectory, const char* from, int toDirectory, const char* to,
                       int flags) {
  unsigned long number;
  const int fault = countOperation(kLink, &number);
  int result;
  int error;
  CALL_UNLESS_FAULT(fault, result, error,
                    real_linkat(fromDirectory, from, toDirectory, to, flags));
  logPair(kLink, number, from, to, result, error);
  endOperation(fault, error);
  return result;
}

int link(const char* from, const char* to) {
  setUp();
  if (watchedName(from) == 0) return real_link(from, to);
  return linkWatched(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  setUp();
  if (watchedName(from) == 0) return real_linkat(fromDirectory, from, toDirectory, to, flags);
  return linkWatched(fromDirectory, from, toDirectory, to, flags);
}

static int folderWatched(int kind, int directory, const char* path, mode_t mode) {
  unsigned long number;
  const int fault = countOperation(kind, &number);
  int result;
  int error;
  CALL_UNLESS_FAULT(fault, result, error,
                    kind == kRmdir ? real_unlinkat(directory, path, AT_REMOVEDIR)
                                   : real_mkdirat(directory, path, mode));
  logOperation(kind, number, baseName(path), -1, 0, 0, result, error, NULL, 0);
  endOperation(fault, error);
  return result;
}

int mkdir(const char* path, mode_t mode) {
  setUp();
  if (!inBackups(path)) return real_mkdir(path, mode);
  return folderWatched(kMkdir, AT_FDCWD, path, mode);
}

int mkdirat(int directory, const char* path, mode_t mode) {
  setUp();
  if (!inBackups(path)) return real_mkdirat(directory, path, mode);
  return folderWatched(kMkdir, directory, path, mode);
}

int rmdir(const char* path) {
  setUp();
  if (!inBackups(path)) return real_rmdir(path);
  return folderWatched(kRmdir, AT_FDCWD, path, 0);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
              unsigned int flags) {
  setUp();
  if (!inBackups(from) && !inBackups(to)) {
    return real_renameat2(fromDirectory, from, toDirectory, to, flags);
  }
  unsigned long number;
  const int fault = countOperation(kRenameFolder, &number);
  int result;
  int error;
  CALL_UNLESS_FAULT(fault, result, error,
                    real_renameat2(fromDirectory, from, toDirectory, to, flags));
  logPair(kRenameFolder, number, from, to, result, error);
  endOperation(fault, error);
  return result;
}

time_t time(time_t* result) {
  setUp();
  if (!shim.fixedTime) return real_time(result);
  if (result != NULL) *result = shim.fixedSeconds;
  return shim.fixedSeconds;
}
