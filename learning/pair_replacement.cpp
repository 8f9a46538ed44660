#include "learning/pair_replacement.h"

#include <cassert>
#include <initializer_list>

#include "learning/pair_backup.h"
#include "learning/record_formats.h"
#include "platform/file_system.h"
#include "text/sjis_text.h"

namespace {

// The marker names the renames still to be done; anything else in it (a marker torn by a
// crash while it was written) means the new pair was never decided.
constexpr char kMarkerText[] = "BUN.TMP MATRIX.TMP\n";
constexpr int kMarkerLength = sizeof kMarkerText - 1;

struct Rename {
  const char* from;
  const char* to;
};
// The index first. The marker alone makes the replacement safe; the order only decides
// what a reader that ignores the marker sees between the two renames.
constexpr Rename kRenames[] = {{kIndexTempName, kIndexFileName},
                               {kSentenceTempName, kSentenceFileName}};
constexpr const char* kTempNames[] = {kSentenceTempName, kIndexTempName, kPairMarkerName};

PairReplacement fail(FileSystem& fileSystem, PairFailure& failure, const char* name,
                     PairReplacement result) {
  noteFailure(fileSystem, failure, name);
  return result;
}

// rename() replaces even a read-only file, so a read-only target (an open error that
// leaves the file as it is) needs an explicit test: open it for writing.
bool isReplaceable(FileSystem& fileSystem, const char* name) {
  if (!fileSystem.exists(name)) return true;
  const int handle = fileSystem.open(name, FileOpenMode::readWrite);
  if (handle < 0) return false;
  fileSystem.close(handle);
  return true;
}

// A leftover of a run that died; one that is no regular file is left alone and refused.
bool removeLeftover(FileSystem& fileSystem, const char* name) {
  if (!fileSystem.exists(name)) return true;
  const int handle = fileSystem.open(name, FileOpenMode::readOnly);
  if (handle == FileSystem::kNotRegularFile) return false;
  if (handle >= 0) fileSystem.close(handle);
  return fileSystem.remove(name) == 0;
}

bool markerIsWhole(FileSystem& fileSystem) {
  const int handle = fileSystem.open(kPairMarkerName, FileOpenMode::readOnly);
  if (handle < 0) return false;
  char text[kMarkerLength + 1];
  const int length = fileSystem.readAt(handle, text, sizeof text, 0);
  fileSystem.close(handle);
  if (length != kMarkerLength) return false;
  for (int i = 0; i < kMarkerLength; ++i) {
    if (text[i] != kMarkerText[i]) return false;
  }
  return true;
}

// Creates `name`, has `write(handle)` fill it and syncs it. The handle is closed either way.
template <typename Write>
PairReplacement writeSynced(FileSystem& fileSystem, PairFailure& failure, const char* name,
                            Write write) {
  const int handle = fileSystem.open(name, FileOpenMode::createNew);
  if (handle < 0) return fail(fileSystem, failure, name, PairReplacement::openFailed);
  const bool written = write(handle) && fileSystem.syncToDisk(handle) == 0;
  if (!written) noteFailure(fileSystem, failure, name);
  fileSystem.close(handle);
  return written ? PairReplacement::done : PairReplacement::writeFailed;
}

// Steps 3 and 4: the renames still to be done, the folder synced, the marker removed.
int completeRenames(FileSystem& fileSystem, int folder, PairFailure& failure) {
  for (const Rename& rename : kRenames) {
    if (fileSystem.exists(rename.from) && fileSystem.rename(rename.from, rename.to) != 0) {
      noteFailure(fileSystem, failure, rename.to);
      return -1;
    }
  }
  // Only a marker removed after the renames are on disk can never be missed.
  if (fileSystem.syncToDisk(folder) != 0) {
    noteFailure(fileSystem, failure, ".");
    return -1;
  }
  if (fileSystem.remove(kPairMarkerName) == 0) fileSystem.syncToDisk(folder);
  return 0;
}

void discardTemps(FileSystem& fileSystem) {
  for (const char* name : kTempNames) removeLeftover(fileSystem, name);
}

} // namespace

void noteFailure(FileSystem& fileSystem, PairFailure& failure, const char* file) {
  failure.file = file;
  SjisText::copy(failure.reason, sizeof failure.reason, fileSystem.lastFailure());
}

namespace {

// The protocol's steps, the old pair kept in `backup` before step 1.
PairReplacement replaceKeepingPair(FileSystem& fileSystem, int folder, PairContents& contents,
                                   PairFailure& failure, PairBackup& backup) {
  for (const char* name : {kSentenceFileName, kIndexFileName}) {
    if (!isReplaceable(fileSystem, name)) {
      return fail(fileSystem, failure, name, PairReplacement::openFailed);
    }
  }
  for (const char* name : kTempNames) {
    if (!removeLeftover(fileSystem, name)) {
      return fail(fileSystem, failure, name, PairReplacement::openFailed);
    }
  }

  if (keepReplacedPair(fileSystem, backup, failure) != 0) return PairReplacement::writeFailed;

  // The steps of the protocol done so far, each counted where it is complete.
  [[maybe_unused]] int stepsDone = 0;
  // Step 1. BUN.DAT is complete before MATRIX.DAT is begun.
  PairReplacement result = writeSynced(fileSystem, failure, kSentenceTempName, [&](int handle) {
    return contents.writeSentences(fileSystem, handle);
  });
  if (result == PairReplacement::done) {
    result = writeSynced(fileSystem, failure, kIndexTempName, [&](int handle) {
      return contents.writeWordEntries(fileSystem, handle);
    });
  }
  // Both names on disk before the marker that refers to them.
  if (result == PairReplacement::done && fileSystem.syncToDisk(folder) != 0) {
    result = fail(fileSystem, failure, ".", PairReplacement::writeFailed);
  }
  if (result == PairReplacement::done) ++stepsDone;
  // Step 2.
  if (result == PairReplacement::done) {
    assert(stepsDone == 1); // the marker names files that are whole on disk
    result = writeSynced(fileSystem, failure, kPairMarkerName, [&](int handle) {
      return fileSystem.writeAt(handle, kMarkerText, kMarkerLength, 0) == kMarkerLength;
    });
    if (result == PairReplacement::openFailed) result = PairReplacement::writeFailed;
  }
  if (result == PairReplacement::done && fileSystem.syncToDisk(folder) != 0) {
    result = fail(fileSystem, failure, ".", PairReplacement::writeFailed);
  }
  if (result != PairReplacement::done) {
    // Nothing renamed yet: the old pair stays, and so does nothing of the new one.
    for (const char* name : kTempNames) fileSystem.remove(name);
    return result;
  }
  ++stepsDone;
  // Step 3, only once the new pair is decided. A first rename that fails has changed
  // nothing yet: the new pair is given up.
  assert(stepsDone == 2);
  const Rename& first = kRenames[0];
  if (fileSystem.rename(first.from, first.to) != 0) {
    noteFailure(fileSystem, failure, first.to);
    if (fileSystem.remove(kPairMarkerName) == 0 && fileSystem.syncToDisk(folder) == 0) {
      fileSystem.remove(kIndexTempName);
      fileSystem.remove(kSentenceTempName);
    }
    return PairReplacement::writeFailed;
  }
  return completeRenames(fileSystem, folder, failure) == 0 ? PairReplacement::done
                                                           : PairReplacement::writeFailed;
}

} // namespace

PairReplacement replacePair(FileSystem& fileSystem, int folder, PairContents& contents,
                            PairFailure& failure, PairBackup& backup) {
  const PairReplacement result = replaceKeepingPair(fileSystem, folder, contents, failure, backup);
  settleBackup(fileSystem, backup, result == PairReplacement::done, !replacementPending(fileSystem));
  return result;
}

int finishPendingReplacement(FileSystem& fileSystem, int folder, PairFailure& failure) {
  if (fileSystem.exists(kPairMarkerName) && markerIsWhole(fileSystem)) {
    return completeRenames(fileSystem, folder, failure);
  }
  discardTemps(fileSystem);
  return 0;
}

bool replacementPending(FileSystem& fileSystem) { return fileSystem.exists(kPairMarkerName); }
