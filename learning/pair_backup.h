#pragma once
// The pair a replacement puts aside. Before seeddict, an import or a restore replaces
// BUN.DAT and MATRIX.DAT (pair_replacement.h), the pair as it is is kept in the memory
// folder, one folder per replacement named after the local time:
//
//   backups/YYYYMMDD-HHMMSS/BUN.DAT, MATRIX.DAT   (-2, -3... after the time when it is taken)
//   backups/.incomplete/                          (a backup being made)
//
// Invariants:
//  1. A backup under its name is whole: the replaced files (those that existed) byte for
//     byte, on disk. It is made in backups/.incomplete, whose files and entries are synced
//     before it is renamed to its name, and the rename is synced too; a crash leaves
//     .incomplete at most, which the next backup removes first.
//  2. Its files are hard links to the replaced ones where the file system allows: the
//     replacement writes new files and renames them over the old names, so the old files
//     are never written again. Where a link fails they are copies, synced.
//  3. A backup whose pair stays in place (the replacement failed before it was decided) is
//     removed: its links would follow her later learning.
//  4. After a replacement, the oldest beyond kBackupsKept are removed, never the backup just
//     made nor the one spared (the one a restore copies).

class Clock;
class FileSystem;
struct PairFailure;

inline constexpr char kBackupFolderName[] = "backups";
inline constexpr int kBackupsKept = 5;
// "YYYYMMDD-HHMMSS-NNNNN" and its terminator.
inline constexpr int kBackupNameCapacity = 22;
// "backups/", a name, "/MATRIX.DAT" and the terminator.
inline constexpr int kBackupPathCapacity = 48;

// One replacement's backup.
struct PairBackup {
  Clock& clock;                        // names the backup after the local time
  const char* spared = nullptr;        // a backup no pruning removes (the one restored)
  char made[kBackupNameCapacity] = {}; // the backup made; empty when there was nothing to keep
  bool madeFolder = false;             // backups/ itself was made for it
};

// Invariant 1, with the memory lock held. Nothing to keep (neither file exists) is no
// backup and no failure. 0, or -1 with the failure noted and no new backup.
int keepReplacedPair(FileSystem& fileSystem, PairBackup& backup, PairFailure& failure);

// After the replacement: invariant 4 once it is done, invariant 3 when it failed and the
// old pair is still in place (`oldPairStays`).
void settleBackup(FileSystem& fileSystem, PairBackup& backup, bool replaced, bool oldPairStays);

// Invariant 3 after a crash: a replacement killed after its backup was named but before
// its marker was whole left the old pair in place, and the backup's links share its files,
// which talk then writes. With the memory lock held and no replacement pending: each backup
// that shares a file with the pair in place is removed (the pair itself is what it kept).
void dropBackupsOfThePairInPlace(FileSystem& fileSystem);

// Whether `name` is of a backup's form: YYYYMMDD-HHMMSS, maybe -N (N from 2).
bool isBackupName(const char* name);

// The oldest backup after `after` (nullptr: the oldest of all) into `name`: 1, or 0 when
// there is none (no backups folder either).
int nextBackup(FileSystem& fileSystem, const char* after, char (&name)[kBackupNameCapacity]);

// "backups/BACKUP/FILE" (FILE nullptr: the backup's folder).
void backupPath(const char* backup, const char* file, char (&path)[kBackupPathCapacity]);

// The bytes of the file `from` written into the handle `to` from its start: true when
// all of them were; the file system's failure otherwise.
bool copyFileInto(FileSystem& fileSystem, const char* from, int to);
