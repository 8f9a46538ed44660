#pragma once
// What failed while the pair was replaced or backed up, for the English line after a
// message: shared by the replacement (pair_replacement.h) and its backups (pair_backup.h),
// which both note failures and neither of which needs the other for it.

class FileSystem;

// The name, and the file system's reason at that moment (the clean-up that follows may
// fail too and must not replace it).
struct PairFailure {
  const char* file = nullptr; // the name that failed ("." for the folder)
  char reason[160] = {};      // lastFailure() as it was then, cut to fit
};

// Notes that `file` failed, with the file system's reason now.
void noteFailure(FileSystem& fileSystem, PairFailure& failure, const char* file);
