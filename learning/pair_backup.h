#pragma once
// The pair a replacement puts aside. Before seeddict, an import or a restore replaces
// BUN.DAT and MATRIX.DAT (pair_replacement.h), the pair as it is is kept in the memory
// folder, one folder per replacement named by a sequence that only grows and the local
// time people read:
//
//   backups/0042-20261229-120000/BUN.DAT, MATRIX.DAT   (the 42nd backup made here)
//   backups/.incomplete/                               (the backup of a replacement under way)
//   backups/20261220-193000[-N]/                       (named by older versions: older than
//                                                       every sequenced one)
//
// Invariants:
//  1. A backup under its name is whole, and none of its files is a file of the pair in
//     place. It is made in backups/.incomplete (its files and entries synced) before the
//     replacement begins, and renamed to its name only once the replacement's renames are
//     on disk, before the marker is removed. So after a kill: no whole marker means the
//     renames never began and .incomplete holds extra names of the live pair (removed);
//     a whole marker means the start completes the renames and then names the backup.
//  2. Its files are hard links to the replaced ones where the file system allows: the
//     replacement writes new files and renames them over the old names, so the old files
//     are never written again. Where a link fails they are copies, synced. A pair kept
//     through symbolic links is refused before anything (pair_replacement.h): a backup
//     holds data, never a link.
//  3. The order of making is the sequence (one past the highest in backups/), never the
//     clock: pruning keeps the kBackupsKept whole backups made last, never the backup just
//     made nor the one spared (the one a restore copies). One that cannot be removed is
//     reported, and the next oldest goes instead.
//  4. backups/ is listed once per replacement; no clean-up follows a link or deletes a
//     backup because of what its files are.

#include <cstdint>

#include "learning/pair_failure.h"

class Clock;
class FileSystem;

inline constexpr char kBackupFolderName[] = "backups";
inline constexpr int kBackupsKept = 5;
// "NNNNNNNNN-YYYYMMDD-HHMMSS" (or "YYYYMMDD-HHMMSS-NNNNN") and its terminator.
inline constexpr int kBackupNameCapacity = 26;
// "backups/", a name, "/MATRIX.DAT" and the terminator.
inline constexpr int kBackupPathCapacity = 52;
// The newest backups that one listing holds; older ones beyond it are counted.
inline constexpr int kBackupsListed = 1024;
// Backups that a pruning could not remove, each said once.
inline constexpr int kUnremovedNoted = 4;

// A backup that pruning could not remove, and why.
struct UnremovedBackup {
  char name[kBackupNameCapacity] = {}; // the backup's name in backups/
  char reason[64] = {};                // why its removal failed
};

// One replacement's backup.
struct PairBackup {
  Clock& clock;                        // names the backup after the local time
  const char* spared = nullptr;        // a backup no pruning removes (the one restored)
  char made[kBackupNameCapacity] = {}; // the backup made; empty when there was nothing to keep
  bool madeFolder = false;             // backups/ itself was made for it
  bool pending = false;                // backups/.incomplete holds it, to be named
  UnremovedBackup unremoved[kUnremovedNoted] = {}; // the first backups pruning left
  int unremovedCount = 0; // beyond kUnremovedNoted, counted only
};

// One backup in a listing: its name and its place in the order of making.
struct BackupEntry {
  char name[kBackupNameCapacity]; // its folder's name in backups/
  std::int64_t sequence; // 0 for a name of older versions
};

// backups/ listed once: the newest kBackupsListed backups, oldest first.
struct BackupList {
  BackupEntry entries[kBackupsListed]; // the backups held, oldest first
  int count = 0;                       // how many of entries are held
  std::int64_t older = 0;   // backups older than all of entries, not held
  std::int64_t highest = 0; // the highest sequence seen
};

// Lists backups/ into `list`: 0 (also when there is no backups/), kBackupsNotAFolder when
// backups/ is a link or a file, or -1 when it cannot be read (lastFailure says why).
int listBackupFolder(FileSystem& fileSystem, BackupList& list);
inline constexpr int kBackupsNotAFolder = -2;
inline constexpr char kBackupsNotAFolderReason[] =
    "not a folder (a link or a file); move it away, and the next replacement makes one";

// Invariant 1 up to .incomplete, with the memory lock held. Nothing to keep (neither file
// exists) is no backup and no failure. 0, or -1 with the failure noted and no backup.
int keepReplacedPair(FileSystem& fileSystem, PairBackup& backup, PairFailure& failure);

// Once the replacement's renames are on disk: backups/.incomplete under its name (the
// next sequence). `backup` nullptr: a start completing a replacement, which lists
// backups/ for the sequence. 0 (also with nothing pending), or -1 with the failure noted.
int nameKeptPair(FileSystem& fileSystem, PairBackup* backup, PairFailure& failure);

// After the replacement: invariant 3 once it is done; when it failed and the old pair is
// still in place (`oldPairStays`), .incomplete is removed (its files are the pair's).
void settleBackup(FileSystem& fileSystem, PairBackup& backup, bool replaced, bool oldPairStays);

// A start with no replacement pending: a backups/.incomplete left is removed.
void dropUnnamedBackup(FileSystem& fileSystem);

// Whether `name` is of a backup's form: NNNN-YYYYMMDD-HHMMSS (a sequence of four to nine
// digits, from 1), or the older YYYYMMDD-HHMMSS, maybe -N (N from 2).
bool isBackupName(const char* name);

// What a backup holds, by its files opened without following a link.
enum class BackupState {
  whole,      // both files regular and of whole records
  missing,    // `file` is not there
  notRegular, // `file` is a link, a FIFO, a folder...
  torn,       // `file` does not hold whole records
  notAFolder, // the backup itself is a link or a file (`file` nullptr)
};
struct BackupCheck {
  BackupState state = BackupState::whole; // what the backup holds
  const char* file = nullptr;   // BUN.DAT or MATRIX.DAT, when not whole
  std::int32_t sentences = 0;   // the whole records, when whole
  std::int32_t wordEntries = 0; // likewise
};
BackupCheck checkBackup(FileSystem& fileSystem, const char* name);

// "cannot remove backups/NAME: REASON" for the `index`th backup that pruning could not
// remove; after the noted ones, "and N more backups that cannot be removed".
inline constexpr int kUnremovedLineCapacity = 128;
void unremovedLine(const PairBackup& backup, int index, char (&line)[kUnremovedLineCapacity]);

// "backups/BACKUP/FILE" (FILE nullptr: the backup's folder).
void backupPath(const char* backup, const char* file, char (&path)[kBackupPathCapacity]);

// The bytes of the file `from` written into the handle `to` from its start: true when
// all of them were; the file system's failure otherwise.
bool copyFileInto(FileSystem& fileSystem, const char* from, int to);
