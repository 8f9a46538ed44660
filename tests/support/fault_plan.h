/* Planned faults, in the one vocabulary of the tests: "operation:n:mode", the n-th call
 * (1-based, counted over all watched files) of that operation misbehaves; a plan is a
 * comma-separated list of them. The LD_PRELOAD shim (tests/robustness/fault_shim.c)
 * follows a plan under the real programs, MemoryFileSystem under the logic. C and C++.
 *
 *   operations  open read pread write pwrite lseek ftruncate fsync rename unlink flock,
 *               and for the backups of the pair link mkdir rmdir renamedir (a folder renamed)
 *   modes       eio        fails, nothing is done
 *               enospc     fails, and so does every later write (a full disk)
 *               short      transfers half of the bytes; every later write fails (full)
 *               part       transfers half of the bytes; later calls work, so a retry completes
 *               kill       the process is killed (a write first transfers half)
 *               killafter  the operation is done, then the process is killed
 *               delay      the operation waits first (the shim: KOTOBA_FAULT_DELAY_MS
 *                          milliseconds, default 1000), then is done: a race that is
 *                          rare on its own happens every time
 * The memory file system cannot kill its caller: there the kill modes fail the call as
 * eio does, and a delay does not wait.
 */
#pragma once

#include <stddef.h>
#include <string.h>

enum FaultOperation {
  kFaultOpen, kFaultRead, kFaultPread, kFaultWrite, kFaultPwrite, kFaultLseek,
  kFaultFtruncate, kFaultFsync, kFaultRename, kFaultUnlink, kFaultFlock,
  kFaultLink, kFaultMkdir, kFaultRmdir, kFaultRenameFolder, kFaultOperationCount
};
enum FaultMode { kFaultNone, kFaultEio, kFaultEnospc, kFaultShort, kFaultPart, kFaultKill,
                 kFaultKillAfter, kFaultDelay, kFaultModeCount };

static const char* const kFaultOperationNames[kFaultOperationCount] = {
    "open", "read", "pread", "write", "pwrite", "lseek", "ftruncate", "fsync", "rename",
    "unlink", "flock", "link", "mkdir", "rmdir", "renamedir"};
static const char* const kFaultModeNames[kFaultModeCount] = {
    "", "eio", "enospc", "short", "part", "kill", "killafter", "delay"};

struct PlannedFault {
  int operation;        /* a FaultOperation */
  unsigned long number; /* 1-based */
  int mode;             /* a FaultMode */
};

/* The index of the `length` bytes at `text` in `names`, or -1. */
static inline int faultNameIndex(const char* text, size_t length, const char* const* names,
                                 int count) {
  for (int i = 0; i < count; ++i) {
    if (strlen(names[i]) == length && strncmp(text, names[i], length) == 0) return i;
  }
  return -1;
}

/* Reads a plan into `faults`: the number of faults read; an item that is not of the form
 * above is skipped. */
static inline int parseFaultPlan(const char* plan, struct PlannedFault* faults, int capacity) {
  int count = 0;
  const char* item = plan;
  while (item != NULL && *item != '\0' && count < capacity) {
    const char* end = strchr(item, ',');
    const size_t length = end == NULL ? strlen(item) : (size_t)(end - item);
    const char* first = (const char*)memchr(item, ':', length);
    const char* second =
        first == NULL ? NULL : (const char*)memchr(first + 1, ':', length - (size_t)(first + 1 - item));
    if (second != NULL) {
      unsigned long number = 0;
      const char* digit = first + 1;
      for (; digit < second && *digit >= '0' && *digit <= '9'; ++digit) {
        number = number * 10 + (unsigned long)(*digit - '0');
      }
      const int operation =
          faultNameIndex(item, (size_t)(first - item), kFaultOperationNames, kFaultOperationCount);
      const int mode = faultNameIndex(second + 1, length - (size_t)(second + 1 - item),
                                      kFaultModeNames, kFaultModeCount);
      if (digit == second && number > 0 && operation >= 0 && mode > kFaultNone) {
        faults[count].operation = operation;
        faults[count].number = number;
        faults[count].mode = mode;
        ++count;
      }
    }
    item = end == NULL ? NULL : end + 1;
  }
  return count;
}

/* The mode planned for call `number` of `operation`, or kFaultNone. */
static inline int plannedFaultMode(const struct PlannedFault* faults, int count, int operation,
                                   unsigned long number) {
  for (int i = 0; i < count; ++i) {
    if (faults[i].operation == operation && faults[i].number == number) return faults[i].mode;
  }
  return kFaultNone;
}
