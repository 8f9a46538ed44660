#pragma once
// Replacing BUN.DAT and MATRIX.DAT as a pair, all or nothing, across crashes and power
// cuts too. Whoever replaces the pair (seeddict, the memory tool's import) holds the
// memory lock (memory_lock.h) for the whole replacement, and every program that opens
// the pair finishes a pending replacement first, under the same lock.
//
// The protocol, in the memory folder:
//  1. BUN.TMP and MATRIX.TMP are written and synced, then the folder is synced.
//  2. The marker PAIR.NEW ("BUN.TMP MATRIX.TMP S M\n": the names, and the sizes S and M
//     in bytes that they were written with) is written and synced, then the folder: from
//     here on the new pair is decided, and whoever finds the marker completes it.
//  3. Each temporary file still to be renamed is opened without following a link: it
//     must be a regular file of the size the marker states. If one is not, nothing is
//     renamed and it is left as it is (here the new pair is given up; a start reports
//     it and stops). Then MATRIX.TMP is renamed to MATRIX.DAT, BUN.TMP to BUN.DAT; the
//     folder is synced.
//     Then the backup of the old pair is named (pair_backup.h, invariant 1).
//  4. The marker is removed and the folder synced.
// Before step 1, a BUN.DAT or MATRIX.DAT that is a symbolic link refuses the replacement:
// a rename would put a file in place of the link.
// A crash before the marker is whole leaves the old pair (the temporary files are
// discarded at the next start); a crash after it leaves the new pair once the next start
// has done the renames that are left. A failure before step 3 leaves the old pair. A
// marker without sizes ("BUN.TMP MATRIX.TMP\n") is whole too; its files then pass the
// test of step 3 as regular files of any size.

#include "learning/pair_failure.h"

class FileSystem;
struct PairBackup;

inline constexpr char kSentenceTempName[] = "BUN.TMP";
inline constexpr char kIndexTempName[] = "MATRIX.TMP";
inline constexpr char kPairMarkerName[] = "PAIR.NEW";

// The records of the new pair, written by the caller through the handle it is given.
class PairContents {
public:
  // True when every record was written in full.
  virtual bool writeSentences(FileSystem& fileSystem, int handle) = 0;
  virtual bool writeWordEntries(FileSystem& fileSystem, int handle) = 0;

protected:
  ~PairContents() = default;
};

enum class PairReplacement {
  done,        // the new pair is in place
  openFailed,  // a name could not be opened or created (read-only, not a regular file),
               // or a temporary file was not the one written; the old pair as it was
  writeFailed, // a write, sync or rename failed; the old pair as it was, unless the
               // marker was already whole, and then the next start completes the new one
  linkedPair,  // BUN.DAT or MATRIX.DAT is a symbolic link (failure.file), to what
               // failure.reason holds; nothing changed
};

// After "BUN.DAT is a link to TARGET: ", why a linked pair is refused and what to do.
inline constexpr char kLinkedPairFix[] =
    "a replacement would turn it into a file; replace the files there, or remove the link";

// The line for a linkedPair result, "BUN.DAT is a link to TARGET: " and kLinkedPairFix,
// without a line feed; cut to fit.
inline constexpr int kLinkedPairLineCapacity = sizeof PairFailure::reason + 128;
void linkedPairLine(const PairFailure& failure, char (&line)[kLinkedPairLineCapacity]);

// `folder` is the handle that holds the memory lock (lockMemory). Before step 1 the pair
// it replaces is kept in `backup` (pair_backup.h); a backup that cannot be made is a
// writeFailed with the old pair as it was.
PairReplacement replacePair(FileSystem& fileSystem, int folder, PairContents& contents,
                            PairFailure& failure, PairBackup& backup);

// At the start of every program that opens the pair, with the lock held: completes a
// replacement whose marker is whole, and discards temporary files left without one.
// 0, or -1 when a pending replacement could not be completed, or its temporary files
// are not the ones it decided (`failure` names a temporary file then; nothing renamed):
// the pair is then not to be used.
int finishPendingReplacement(FileSystem& fileSystem, int folder, PairFailure& failure);

// For tools that only read: a replacement is pending, and the pair on disk is the old
// one or half of each until a writer has completed it.
bool replacementPending(FileSystem& fileSystem);
