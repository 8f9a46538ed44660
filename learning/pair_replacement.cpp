#include "learning/pair_replacement.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "learning/pair_backup.h"
#include "learning/record_formats.h"
#include "platform/file_system.h"
#include "text/decimal.h"
#include "text/sjis_text.h"

namespace {

// The marker names the renames still to be done and the size of each file:
// "BUN.TMP MATRIX.TMP S M\n". The form without sizes ("BUN.TMP MATRIX.TMP\n") is
// taken too, with the regular-file test alone. Anything else (a marker torn by a crash
// while it was written) means the new pair was never decided.
constexpr char kMarkerNames[] = "BUN.TMP MATRIX.TMP";
constexpr int kMarkerNamesLength = sizeof kMarkerNames - 1;
constexpr int kMarkerCapacity = 64; // the names and two sizes of up to ten digits

// The sizes a whole marker states; kSizeUnstated for the form without them.
constexpr std::int32_t kSizeUnstated = -1;
struct MarkedSizes {
  std::int32_t sentences = kSizeUnstated; // BUN.TMP's size in bytes
  std::int32_t index = kSizeUnstated;     // MATRIX.TMP's size in bytes
};

struct Rename {
  const char* from; // the temporary name
  const char* to;   // the pair's name it replaces
  std::int32_t MarkedSizes::*size; // what the marker says `from` holds
};
// The index first. The marker alone makes the replacement safe; the order only decides
// what a reader that ignores the marker sees between the two renames.
constexpr Rename kRenames[] = {{kIndexTempName, kIndexFileName, &MarkedSizes::index},
                               {kSentenceTempName, kSentenceFileName, &MarkedSizes::sentences}};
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

// Reads the decimal number at `text[at]` up to `end`: its value, or -1 when there is
// none or it is beyond a 32-bit size.
std::int32_t readSize(const char* text, int& at, char end) {
  std::int64_t value = 0;
  const int digits = Decimal::read(text + at, kMarkerCapacity - at, INT32_MAX, value);
  if (digits == 0 || text[at + digits] != end) return -1;
  at += digits + 1;
  return static_cast<std::int32_t>(value);
}

// True when PAIR.NEW is whole, in either form; `sizes` then holds what it states.
bool markerIsWhole(FileSystem& fileSystem, MarkedSizes& sizes) {
  const int handle = fileSystem.open(kPairMarkerName, FileOpenMode::readOnly);
  if (handle < 0) return false;
  char text[kMarkerCapacity + 1] = {};
  const int length = fileSystem.readAt(handle, text, kMarkerCapacity, 0);
  fileSystem.close(handle);
  if (length <= kMarkerNamesLength || length >= kMarkerCapacity) return false;
  for (int i = 0; i < kMarkerNamesLength; ++i) {
    if (text[i] != kMarkerNames[i]) return false;
  }
  int at = kMarkerNamesLength;
  if (text[at] == '\n') return length == at + 1;
  if (text[at++] != ' ') return false;
  sizes.sentences = readSize(text, at, ' ');
  sizes.index = sizes.sentences < 0 ? -1 : readSize(text, at, '\n');
  return sizes.index >= 0 && at == length;
}

// The marker that decides the new pair, with the sizes of its two files.
int markerText(char (&text)[kMarkerCapacity], const MarkedSizes& sizes) {
  const int length = std::snprintf(text, sizeof text, "%s %ld %ld\n", kMarkerNames,
                                   static_cast<long>(sizes.sentences),
                                   static_cast<long>(sizes.index));
  return length > 0 && length < kMarkerCapacity ? length : -1;
}

// A temporary file opened (without following a link) for the test before its rename:
// true when it is a regular file of the size the marker states; false with the reason
// noted otherwise. The handle is closed.
bool isAsMarked(FileSystem& fileSystem, int handle, const char* name, std::int32_t expected,
                PairFailure& failure) {
  if (handle < 0) {
    noteFailure(fileSystem, failure, name);
    return false;
  }
  const std::int32_t size = fileSystem.size(handle);
  if (size < 0) noteFailure(fileSystem, failure, name);
  fileSystem.close(handle);
  if (size < 0) return false;
  if (expected == kSizeUnstated || size == expected) return true;
  failure.file = name;
  std::snprintf(failure.reason, sizeof failure.reason, "%ld bytes where PAIR.NEW says %ld",
                static_cast<long>(size), static_cast<long>(expected));
  return false;
}

// Before any rename: every temporary file still to be renamed is as marked. 0, or -1
// with the name noted, and nothing renamed.
int checkTemps(FileSystem& fileSystem, const MarkedSizes& sizes, PairFailure& failure) {
  for (const Rename& rename : kRenames) {
    const int handle = fileSystem.open(rename.from, FileOpenMode::readOnlyNoFollow);
    // A name already renamed is gone; a link, even one that leads nowhere, is not.
    if (handle == -1 && !fileSystem.exists(rename.from)) continue;
    if (!isAsMarked(fileSystem, handle, rename.from, sizes.*rename.size, failure)) return -1;
  }
  return 0;
}

// Creates `name`, has `write(handle)` fill it and syncs it; `size` is then what it
// holds. The handle is closed either way.
template <typename Write>
PairReplacement writeSynced(FileSystem& fileSystem, PairFailure& failure, const char* name,
                            Write write, std::int32_t* size = nullptr) {
  const int handle = fileSystem.open(name, FileOpenMode::createNew);
  if (handle < 0) return fail(fileSystem, failure, name, PairReplacement::openFailed);
  bool written = write(handle) && fileSystem.syncToDisk(handle) == 0;
  if (written && size != nullptr) {
    *size = fileSystem.size(handle);
    written = *size >= 0;
  }
  if (!written) noteFailure(fileSystem, failure, name);
  fileSystem.close(handle);
  return written ? PairReplacement::done : PairReplacement::writeFailed;
}

// Steps 3 and 4: the renames still to be done, the folder synced, the backup named
// (pair_backup.h; `backup` nullptr at a start), the marker removed.
int completeRenames(FileSystem& fileSystem, int folder, PairFailure& failure, PairBackup* backup) {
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
  // The old pair is no longer live: its backup may have its name. Until it has, the
  // marker stays, and the next start names it.
  if (nameKeptPair(fileSystem, backup, failure) != 0) return -1;
  if (fileSystem.remove(kPairMarkerName) == 0) fileSystem.syncToDisk(folder);
  return 0;
}

void discardTemps(FileSystem& fileSystem) {
  for (const char* name : kTempNames) removeLeftover(fileSystem, name);
}

// A rename would put a regular file in place of a symbolic link, and the store the link
// leads to would silently stop being updated; two renames in two folders cannot be made
// all or nothing by one marker either. So a linked pair is refused: 0, or -1 with the
// link's name in `failure` and what it points to as the reason.
int refuseLinkedPair(FileSystem& fileSystem, PairFailure& failure) {
  for (const char* name : {kSentenceFileName, kIndexFileName}) {
    if (fileSystem.readLink(name, failure.reason, sizeof failure.reason) >= 0) {
      failure.file = name;
      return -1;
    }
  }
  return 0;
}

// The protocol's steps, the old pair kept in `backup` before step 1.
PairReplacement replaceKeepingPair(FileSystem& fileSystem, int folder, PairContents& contents,
                                   PairFailure& failure, PairBackup& backup) {
  if (refuseLinkedPair(fileSystem, failure) != 0) return PairReplacement::linkedPair;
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
  MarkedSizes sizes;
  PairReplacement result = writeSynced(
      fileSystem, failure, kSentenceTempName,
      [&](int handle) { return contents.writeSentences(fileSystem, handle); }, &sizes.sentences);
  if (result == PairReplacement::done) {
    result = writeSynced(
        fileSystem, failure, kIndexTempName,
        [&](int handle) { return contents.writeWordEntries(fileSystem, handle); }, &sizes.index);
  }
  // Both names on disk before the marker that refers to them.
  if (result == PairReplacement::done && fileSystem.syncToDisk(folder) != 0) {
    result = fail(fileSystem, failure, ".", PairReplacement::writeFailed);
  }
  if (result == PairReplacement::done) ++stepsDone;
  // Step 2.
  if (result == PairReplacement::done) {
    assert(stepsDone == 1); // the marker names files that are whole on disk
    char marker[kMarkerCapacity];
    const int markerLength = markerText(marker, sizes);
    result = writeSynced(fileSystem, failure, kPairMarkerName, [&](int handle) {
      return markerLength > 0 && fileSystem.writeAt(handle, marker, markerLength, 0) == markerLength;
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
  // Step 3, only once the new pair is decided. Temporary files that are not what was
  // written are left as they are, and the new pair is given up; so it is when the first
  // rename fails, which has changed nothing yet.
  assert(stepsDone == 2);
  if (checkTemps(fileSystem, sizes, failure) != 0) {
    const bool givenUp =
        fileSystem.remove(kPairMarkerName) == 0 && fileSystem.syncToDisk(folder) == 0;
    return givenUp ? PairReplacement::openFailed : PairReplacement::writeFailed;
  }
  const Rename& first = kRenames[0];
  if (fileSystem.rename(first.from, first.to) != 0) {
    noteFailure(fileSystem, failure, first.to);
    if (fileSystem.remove(kPairMarkerName) == 0 && fileSystem.syncToDisk(folder) == 0) {
      fileSystem.remove(kIndexTempName);
      fileSystem.remove(kSentenceTempName);
    }
    return PairReplacement::writeFailed;
  }
  return completeRenames(fileSystem, folder, failure, &backup) == 0 ? PairReplacement::done
                                                                    : PairReplacement::writeFailed;
}

} // namespace

void linkedPairLine(const PairFailure& failure, char (&line)[kLinkedPairLineCapacity]) {
  int at = 0;
  line[0] = '\0';
  SjisText::append(line, kLinkedPairLineCapacity, at, failure.file);
  SjisText::append(line, kLinkedPairLineCapacity, at, " is a link to ");
  SjisText::append(line, kLinkedPairLineCapacity, at, failure.reason);
  SjisText::append(line, kLinkedPairLineCapacity, at, ": ");
  SjisText::append(line, kLinkedPairLineCapacity, at, kLinkedPairFix);
}

PairReplacement replacePair(FileSystem& fileSystem, int folder, PairContents& contents,
                            PairFailure& failure, PairBackup& backup) {
  const PairReplacement result = replaceKeepingPair(fileSystem, folder, contents, failure, backup);
  settleBackup(fileSystem, backup, result == PairReplacement::done, !replacementPending(fileSystem));
  return result;
}

int finishPendingReplacement(FileSystem& fileSystem, int folder, PairFailure& failure) {
  MarkedSizes sizes;
  if (fileSystem.exists(kPairMarkerName) && markerIsWhole(fileSystem, sizes)) {
    if (checkTemps(fileSystem, sizes, failure) != 0) return -1;
    return completeRenames(fileSystem, folder, failure, nullptr);
  }
  discardTemps(fileSystem);
  // No whole marker: the renames never began, and the backup's files are the live pair's.
  dropUnnamedBackup(fileSystem);
  return 0;
}

bool replacementPending(FileSystem& fileSystem) { return fileSystem.exists(kPairMarkerName); }
