#include "learning/pair_backup.h"

#include <cstdint>

#include "learning/pair_replacement.h"
#include "learning/record_formats.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "text/sjis_text.h"

namespace {

constexpr char kIncompleteFolder[] = "backups/.incomplete";
// A file's path in the backup being made, for the failure line (which keeps the pointer).
struct PairFile {
  const char* name;
  const char* incompletePath;
};
constexpr PairFile kPairFiles[] = {{kSentenceFileName, "backups/.incomplete/BUN.DAT"},
                                   {kIndexFileName, "backups/.incomplete/MATRIX.DAT"}};
constexpr int kStampLength = 15;      // YYYYMMDD-HHMMSS
constexpr int kLargestSuffix = 99999; // five digits, as the name's capacity holds

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The -N of a backup's name, 1 for none.
long suffixOf(const char* name) {
  if (name[kStampLength] == '\0') return 1;
  long value = 0;
  for (const char* p = name + kStampLength + 1; *p != '\0'; ++p) value = value * 10 + (*p - '0');
  return value;
}

// Older first: by the time, then by the -N.
bool isOlder(const char* a, const char* b) {
  for (int i = 0; i < kStampLength; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return suffixOf(a) < suffixOf(b);
}

bool sameName(const char* a, const char* b) {
  return a != nullptr && b != nullptr && SjisText::length(a) == SjisText::length(b) &&
         SjisText::sameBytes(a, b, SjisText::length(a));
}

void appendText(char* out, int capacity, int& at, const char* text) {
  for (const char* p = text; *p != '\0' && at + 1 < capacity; ++p) out[at++] = *p;
  out[at] = '\0';
}

void appendNumber(char* out, int capacity, int& at, long value, int digits) {
  char text[12] = {};
  int count = 0;
  do {
    text[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 11);
  while (count < digits && count < 11) text[count++] = '0';
  char forward[12] = {};
  for (int i = 0; i < count; ++i) forward[i] = text[count - 1 - i];
  appendText(out, capacity, at, forward);
}

// The backup's name for this moment, with -N from 2 on.
void nameFor(const LocalTime& time, long suffix, char (&name)[kBackupNameCapacity]) {
  int at = 0;
  name[0] = '\0';
  appendNumber(name, kBackupNameCapacity, at, time.year, 4);
  appendNumber(name, kBackupNameCapacity, at, time.month, 2);
  appendNumber(name, kBackupNameCapacity, at, time.day, 2);
  appendText(name, kBackupNameCapacity, at, "-");
  appendNumber(name, kBackupNameCapacity, at, time.hour, 2);
  appendNumber(name, kBackupNameCapacity, at, time.minute, 2);
  appendNumber(name, kBackupNameCapacity, at, time.second, 2);
  if (suffix > 1) {
    appendText(name, kBackupNameCapacity, at, "-");
    appendNumber(name, kBackupNameCapacity, at, suffix, 1);
  }
}

// The backups in the folder, seen one name at a time: how many, and the oldest after a
// name that is not to be skipped.
class BackupNames final : public FolderNames {
public:
  BackupNames(const char* after, const char* skipped, const char* alsoSkipped)
      : after_(after), skipped_(skipped), alsoSkipped_(alsoSkipped) {}

  void take(const char* name) override {
    if (!isBackupName(name)) return;
    ++count;
    if (sameName(name, skipped_) || sameName(name, alsoSkipped_)) return;
    if (after_ != nullptr && !isOlder(after_, name)) return;
    if (oldest[0] == '\0' || isOlder(name, oldest)) SjisText::copy(oldest, sizeof oldest, name);
  }

  int count = 0;
  char oldest[kBackupNameCapacity] = {};

private:
  const char* after_;
  const char* skipped_;
  const char* alsoSkipped_;
};

// The largest -N among the backups of one second (1 for the name without one, 0 for none).
class LastOfSecond final : public FolderNames {
public:
  explicit LastOfSecond(const char* stamp) : stamp_(stamp) {}
  void take(const char* name) override {
    if (isBackupName(name) && SjisText::sameBytes(name, stamp_, kStampLength) &&
        suffixOf(name) > suffix) {
      suffix = suffixOf(name);
    }
  }
  long suffix = 0;

private:
  const char* stamp_;
};

bool syncFolder(FileSystem& fileSystem, const char* name) {
  const int handle = fileSystem.openSubfolder(name);
  if (handle < 0) return false;
  const bool synced = fileSystem.syncToDisk(handle) == 0;
  fileSystem.close(handle);
  return synced;
}

// A copy of `from` as the new file `to`, synced.
bool copyFile(FileSystem& fileSystem, const char* from, const char* to) {
  const int handle = fileSystem.open(to, FileOpenMode::createNew);
  if (handle < 0) return false;
  const bool copied = copyFileInto(fileSystem, from, handle) && fileSystem.syncToDisk(handle) == 0;
  fileSystem.close(handle);
  return copied;
}

int failWith(FileSystem& fileSystem, PairFailure& failure, const char* file) {
  noteFailure(fileSystem, failure, file);
  fileSystem.removeFolder(kIncompleteFolder);
  return -1;
}

// Invariant 1 up to the rename: backups/.incomplete holds the pair, on disk.
int fillIncomplete(FileSystem& fileSystem, PairFailure& failure) {
  // A new backups folder reaches the disk with the sync of the memory folder that ends
  // step 1, before the marker decides anything: until then a backup may be absent, never torn.
  if (!fileSystem.exists(kBackupFolderName) && fileSystem.makeFolder(kBackupFolderName) != 0) {
    noteFailure(fileSystem, failure, kBackupFolderName);
    return -1;
  }
  if (fileSystem.exists(kIncompleteFolder) && fileSystem.removeFolder(kIncompleteFolder) != 0) {
    noteFailure(fileSystem, failure, kIncompleteFolder);
    return -1;
  }
  if (fileSystem.makeFolder(kIncompleteFolder) != 0) {
    noteFailure(fileSystem, failure, kIncompleteFolder);
    return -1;
  }
  for (const PairFile& file : kPairFiles) {
    if (!fileSystem.exists(file.name)) continue;
    // Any failed link (another device, a file system without links, too many) is a copy.
    if (fileSystem.link(file.name, file.incompletePath) != 0 &&
        !copyFile(fileSystem, file.name, file.incompletePath)) {
      return failWith(fileSystem, failure, file.incompletePath);
    }
  }
  if (!syncFolder(fileSystem, kIncompleteFolder)) return failWith(fileSystem, failure, kIncompleteFolder);
  return 0;
}

// True when the backup is gone.
bool removeBackup(FileSystem& fileSystem, const char* name) {
  char path[kBackupPathCapacity];
  backupPath(name, nullptr, path);
  return fileSystem.removeFolder(path) == 0;
}

} // namespace

bool isBackupName(const char* name) {
  for (int i = 0; i < kStampLength; ++i) {
    const bool dash = i == 8;
    if (name[i] == '\0' || (dash ? name[i] != '-' : !isDigit(name[i]))) return false;
  }
  if (name[kStampLength] == '\0') return true;
  if (name[kStampLength] != '-' || name[kStampLength + 1] < '1' || name[kStampLength + 1] > '9') {
    return false;
  }
  int digits = 0;
  for (const char* p = name + kStampLength + 1; *p != '\0'; ++p) {
    if (!isDigit(*p) || ++digits > 5) return false;
  }
  return suffixOf(name) >= 2;
}

void backupPath(const char* backup, const char* file, char (&path)[kBackupPathCapacity]) {
  int at = 0;
  path[0] = '\0';
  appendText(path, kBackupPathCapacity, at, kBackupFolderName);
  appendText(path, kBackupPathCapacity, at, "/");
  appendText(path, kBackupPathCapacity, at, backup);
  if (file == nullptr) return;
  appendText(path, kBackupPathCapacity, at, "/");
  appendText(path, kBackupPathCapacity, at, file);
}

bool copyFileInto(FileSystem& fileSystem, const char* from, int to) {
  static char buffer[64 * 1024];
  const int source = fileSystem.open(from, FileOpenMode::readOnly);
  if (source < 0) return false;
  bool copied = true;
  for (std::int32_t offset = 0;;) {
    const int read = fileSystem.readAt(source, buffer, sizeof buffer, offset);
    if (read <= 0) {
      copied = read == 0;
      break;
    }
    if (fileSystem.writeAt(to, buffer, read, offset) != read) {
      copied = false;
      break;
    }
    offset += read;
  }
  fileSystem.close(source);
  return copied;
}

namespace {

// Whether the backup's copy of `file` is the very file in place under that name.
bool sharesFileInPlace(FileSystem& fileSystem, const char* backup, const char* file) {
  const int handle = fileSystem.open(file, FileOpenMode::readOnly);
  if (handle < 0) return false;
  char path[kBackupPathCapacity];
  backupPath(backup, file, path);
  const bool shared = fileSystem.isOpenUnder(handle, path);
  fileSystem.close(handle);
  return shared;
}

} // namespace

void dropBackupsOfThePairInPlace(FileSystem& fileSystem) {
  char name[kBackupNameCapacity];
  char after[kBackupNameCapacity] = {};
  bool removed = false;
  while (nextBackup(fileSystem, after[0] != '\0' ? after : nullptr, name) == 1) {
    SjisText::copy(after, sizeof after, name);
    if (sharesFileInPlace(fileSystem, name, kSentenceFileName) ||
        sharesFileInPlace(fileSystem, name, kIndexFileName)) {
      removed = removeBackup(fileSystem, name) || removed;
    }
  }
  if (removed) syncFolder(fileSystem, kBackupFolderName);
}

int nextBackup(FileSystem& fileSystem, const char* after, char (&name)[kBackupNameCapacity]) {
  BackupNames names(after, nullptr, nullptr);
  name[0] = '\0';
  if (!fileSystem.exists(kBackupFolderName) || fileSystem.listFolder(kBackupFolderName, names) != 0) {
    return 0;
  }
  SjisText::copy(name, kBackupNameCapacity, names.oldest);
  return name[0] != '\0' ? 1 : 0;
}

namespace {

int keepInBackupsFolder(FileSystem& fileSystem, PairBackup& backup, PairFailure& failure) {
  if (fillIncomplete(fileSystem, failure) != 0) return -1;
  const LocalTime now = backup.clock.localTime();
  char name[kBackupNameCapacity];
  char path[kBackupPathCapacity];
  nameFor(now, 1, name);
  // After every backup of the same second, even a pruned one's name is not taken again:
  // the names stay in the order the backups were made.
  LastOfSecond last(name);
  if (fileSystem.listFolder(kBackupFolderName, last) != 0) {
    return failWith(fileSystem, failure, kBackupFolderName);
  }
  const long suffix = last.suffix + 1;
  if (suffix > kLargestSuffix) return failWith(fileSystem, failure, kBackupFolderName);
  nameFor(now, suffix, name);
  backupPath(name, nullptr, path);
  if (fileSystem.renameFolder(kIncompleteFolder, path) != 0) {
    return failWith(fileSystem, failure, kBackupFolderName);
  }
  if (!syncFolder(fileSystem, kBackupFolderName)) {
    noteFailure(fileSystem, failure, kBackupFolderName);
    fileSystem.removeFolder(path);
    return -1;
  }
  SjisText::copy(backup.made, kBackupNameCapacity, name);
  return 0;
}

} // namespace

int keepReplacedPair(FileSystem& fileSystem, PairBackup& backup, PairFailure& failure) {
  backup.made[0] = '\0';
  backup.madeFolder = false;
  if (!fileSystem.exists(kSentenceFileName) && !fileSystem.exists(kIndexFileName)) return 0;
  const bool hadFolder = fileSystem.exists(kBackupFolderName);
  const int kept = keepInBackupsFolder(fileSystem, backup, failure);
  // A replacement that changes nothing leaves no empty backups folder behind either.
  if (kept != 0 && !hadFolder) fileSystem.removeFolder(kBackupFolderName);
  if (kept == 0) backup.madeFolder = !hadFolder;
  return kept;
}

void settleBackup(FileSystem& fileSystem, PairBackup& backup, bool replaced, bool oldPairStays) {
  if (backup.made[0] == '\0') return;
  if (!replaced) {
    if (!oldPairStays) return;
    removeBackup(fileSystem, backup.made);
    backup.made[0] = '\0';
    if (backup.madeFolder) fileSystem.removeFolder(kBackupFolderName);
    else syncFolder(fileSystem, kBackupFolderName);
    return;
  }
  bool removed = false;
  for (;;) {
    BackupNames names(nullptr, backup.made, backup.spared);
    if (fileSystem.listFolder(kBackupFolderName, names) != 0) break;
    if (names.count <= kBackupsKept || names.oldest[0] == '\0') break;
    // A backup that cannot be removed stays, and so do the newer ones.
    if (!removeBackup(fileSystem, names.oldest)) break;
    removed = true;
  }
  if (removed) syncFolder(fileSystem, kBackupFolderName);
}
