#include "learning/pair_backup.h"

#include <algorithm>
#include <cstdint>

#include "learning/pair_failure.h"
#include "learning/record_formats.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "text/byte_class.h"
#include "text/decimal.h"
#include "text/sjis_text.h"

namespace {

constexpr char kIncompleteFolder[] = "backups/.incomplete";
// One file of the pair: its name, its path in the backup being made (the failure line keeps
// the pointer), and its record size.
struct PairFile {
  const char* name;           // in the memory folder
  const char* incompletePath; // its copy in the backup being made
  std::int32_t recordSize;    // what a whole file is a multiple of
};
constexpr PairFile kPairFiles[] = {
    {kSentenceFileName, "backups/.incomplete/BUN.DAT", kSentenceRecordSize},
    {kIndexFileName, "backups/.incomplete/MATRIX.DAT", kWordEntrySize}};
constexpr int kStampLength = 15;      // YYYYMMDD-HHMMSS
constexpr int kSequenceDigits = 4;    // at least, zero-padded
constexpr int kLargestSequenceDigits = 9;
constexpr std::int64_t kLargestSequence = 999999999;

// The one listing of backups/ that a replacement makes and prunes from.
BackupList replacementList;

// Whether `text` starts with YYYYMMDD-HHMMSS.
bool isStamp(const char* text) {
  for (int i = 0; i < kStampLength; ++i) {
    const bool dash = i == 8;
    const bool matches = dash ? text[i] == '-' : ByteClass::isAsciiDigit(text[i]);
    if (text[i] == '\0' || !matches) return false;
  }
  return true;
}

// The sequence of a sequenced name ("0042-..." is 42); 0 for the older form.
std::int64_t sequenceOf(const char* name) {
  std::int64_t value = 0;
  // One digit past the most is read, so that a longer run is refused below.
  const int digits = Decimal::read(name, kLargestSequenceDigits + 1, kLargestSequence, value);
  if (digits < kSequenceDigits || digits > kLargestSequenceDigits || name[digits] != '-') return 0;
  if (digits > kSequenceDigits && name[0] == '0') return 0; // one spelling per number
  if (!isStamp(name + digits + 1) || name[digits + 1 + kStampLength] != '\0') return 0;
  return value;
}

// The -N of an older version's name, 1 for none.
long suffixOf(const char* name) {
  if (name[kStampLength] == '\0') return 1;
  std::int64_t value = 0;
  Decimal::read(name + kStampLength + 1, SjisText::length(name + kStampLength + 1), INT32_MAX,
                value);
  return static_cast<long>(value);
}

bool isOldName(const char* name) {
  if (!isStamp(name)) return false;
  if (name[kStampLength] == '\0') return true;
  if (name[kStampLength] != '-' || name[kStampLength + 1] < '1' || name[kStampLength + 1] > '9') {
    return false;
  }
  int digits = 0;
  for (const char* p = name + kStampLength + 1; *p != '\0'; ++p) {
    if (!ByteClass::isAsciiDigit(*p) || ++digits > 5) return false;
  }
  return suffixOf(name) >= 2;
}

// Made earlier: by the sequence; names of older versions before all, by time and -N.
bool madeBefore(const BackupEntry& a, const BackupEntry& b) {
  if (a.sequence != b.sequence) return a.sequence < b.sequence;
  for (int i = 0; i < kStampLength; ++i) {
    if (a.name[i] != b.name[i]) return a.name[i] < b.name[i];
  }
  return suffixOf(a.name) < suffixOf(b.name);
}

// The heap's top is the earliest made, the first to leave a full listing.
bool madeAfter(const BackupEntry& a, const BackupEntry& b) { return madeBefore(b, a); }

// `value` (never negative here), zero-padded to `digits`.
void appendNumber(char* out, int capacity, int& at, std::int64_t value, int digits) {
  char text[Decimal::kMostBytes + 1] = {};
  const int count = Decimal::write(value, text);
  for (int i = count; i < digits; ++i) SjisText::append(out, capacity, at, "0");
  SjisText::append(out, capacity, at, text);
}

// The name of the backup `sequence`, made at `time`.
void nameFor(std::int64_t sequence, const LocalTime& time, char (&name)[kBackupNameCapacity]) {
  int at = 0;
  name[0] = '\0';
  appendNumber(name, kBackupNameCapacity, at, sequence, kSequenceDigits);
  SjisText::append(name, kBackupNameCapacity, at, "-");
  appendNumber(name, kBackupNameCapacity, at, time.year, 4);
  appendNumber(name, kBackupNameCapacity, at, time.month, 2);
  appendNumber(name, kBackupNameCapacity, at, time.day, 2);
  SjisText::append(name, kBackupNameCapacity, at, "-");
  appendNumber(name, kBackupNameCapacity, at, time.hour, 2);
  appendNumber(name, kBackupNameCapacity, at, time.minute, 2);
  appendNumber(name, kBackupNameCapacity, at, time.second, 2);
}

// Each backup's name into the list, the newest kBackupsListed kept.
class ListedNames final : public FolderNames {
public:
  explicit ListedNames(BackupList& list) : list_(list) {}

  void take(const char* name) override {
    if (!isBackupName(name)) return;
    BackupEntry entry{};
    SjisText::copy(entry.name, sizeof entry.name, name);
    entry.sequence = sequenceOf(name);
    list_.highest = std::max(list_.highest, entry.sequence);
    BackupEntry* const begin = list_.entries;
    if (list_.count < kBackupsListed) {
      begin[list_.count++] = entry;
      std::push_heap(begin, begin + list_.count, madeAfter);
      return;
    }
    ++list_.older;
    if (!madeBefore(begin[0], entry)) return;
    std::pop_heap(begin, begin + list_.count, madeAfter);
    begin[list_.count - 1] = entry;
    std::push_heap(begin, begin + list_.count, madeAfter);
  }

private:
  BackupList& list_; // a heap while it fills (its top the earliest made), sorted after
};

bool syncFolder(FileSystem& fileSystem, const char* name) {
  const int handle = fileSystem.openFolder(name);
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

// The backup's folder removed; false with the reason in `unremoved` otherwise.
bool removeBackup(FileSystem& fileSystem, const char* name, PairBackup& backup) {
  char path[kBackupPathCapacity];
  backupPath(name, nullptr, path);
  if (fileSystem.removeFolder(path) == 0) return true;
  if (backup.unremovedCount < kUnremovedNoted) {
    UnremovedBackup& noted = backup.unremoved[backup.unremovedCount];
    SjisText::copy(noted.name, sizeof noted.name, name);
    SjisText::copy(noted.reason, sizeof noted.reason, fileSystem.lastFailure());
  }
  ++backup.unremovedCount;
  return false;
}

// Invariant 3 over the one listing, with the backup just made the newest: the whole
// backups made last are kept, kBackupsKept of them; incomplete ones among them stay
// uncounted; every backup made before them goes.
void prune(FileSystem& fileSystem, PairBackup& backup) {
  int whole = checkBackup(fileSystem, backup.made).state == BackupState::whole ? 1 : 0;
  if (backup.spared != nullptr && !SjisText::equals(backup.spared, backup.made) &&
      checkBackup(fileSystem, backup.spared).state == BackupState::whole) {
    ++whole;
  }
  bool removed = false;
  for (int i = replacementList.count - 1; i >= 0; --i) {
    const char* name = replacementList.entries[i].name;
    if (SjisText::equals(name, backup.made) ||
        (backup.spared != nullptr && SjisText::equals(name, backup.spared))) {
      continue;
    }
    if (whole < kBackupsKept) {
      if (checkBackup(fileSystem, name).state == BackupState::whole) ++whole;
      continue;
    }
    removed = removeBackup(fileSystem, name, backup) || removed;
  }
  if (removed) syncFolder(fileSystem, kBackupFolderName);
}

// A sequence past the largest would name a folder that is no backup.
bool noSequenceLeft(PairFailure& failure) {
  if (replacementList.highest < kLargestSequence) return false;
  failure.file = kBackupFolderName;
  SjisText::copy(failure.reason, sizeof failure.reason, "no sequence left for a new backup");
  return true;
}

} // namespace

bool isBackupName(const char* name) { return sequenceOf(name) > 0 || isOldName(name); }

void backupPath(const char* backup, const char* file, char (&path)[kBackupPathCapacity]) {
  int at = 0;
  path[0] = '\0';
  SjisText::append(path, kBackupPathCapacity, at, kBackupFolderName);
  SjisText::append(path, kBackupPathCapacity, at, "/");
  SjisText::append(path, kBackupPathCapacity, at, backup);
  if (file == nullptr) return;
  SjisText::append(path, kBackupPathCapacity, at, "/");
  SjisText::append(path, kBackupPathCapacity, at, file);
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

int listBackupFolder(FileSystem& fileSystem, BackupList& list) {
  list.count = 0;
  list.older = 0;
  list.highest = 0;
  if (!fileSystem.exists(kBackupFolderName)) return 0;
  // Never through a link: a backups/ elsewhere is no part of this memory.
  const int folder = fileSystem.openFolder(kBackupFolderName);
  if (folder < 0) return kBackupsNotAFolder;
  fileSystem.close(folder);
  ListedNames names(list);
  if (fileSystem.listFolder(kBackupFolderName, names) != 0) return -1;
  std::sort(list.entries, list.entries + list.count, madeBefore);
  return 0;
}

BackupCheck checkBackup(FileSystem& fileSystem, const char* name) {
  BackupCheck check;
  char folderPath[kBackupPathCapacity];
  backupPath(name, nullptr, folderPath);
  // Never through a link: what it leads to is no backup made here.
  const int folder = fileSystem.openFolder(folderPath);
  if (folder < 0) {
    check.state = BackupState::notAFolder;
    return check;
  }
  fileSystem.close(folder);
  for (const PairFile& file : kPairFiles) {
    char path[kBackupPathCapacity];
    backupPath(name, file.name, path);
    const int handle = fileSystem.open(path, FileOpenMode::readOnlyNoFollow);
    std::int32_t size = -1;
    if (handle >= 0) {
      size = fileSystem.size(handle);
      fileSystem.close(handle);
    }
    BackupState state = BackupState::whole;
    if (handle == FileSystem::kNotRegularFile) state = BackupState::notRegular;
    else if (handle < 0) state = fileSystem.exists(path) ? BackupState::notRegular : BackupState::missing;
    else if (size < 0 || size % file.recordSize != 0) state = BackupState::torn;
    if (state != BackupState::whole) {
      check.state = state;
      check.file = file.name;
      return check;
    }
    (file.recordSize == kSentenceRecordSize ? check.sentences : check.wordEntries) =
        size / file.recordSize;
  }
  return check;
}

int keepReplacedPair(FileSystem& fileSystem, PairBackup& backup, PairFailure& failure) {
  backup.made[0] = '\0';
  backup.madeFolder = false;
  backup.pending = false;
  if (!fileSystem.exists(kSentenceFileName) && !fileSystem.exists(kIndexFileName)) return 0;
  const bool hadFolder = fileSystem.exists(kBackupFolderName);
  const int listed = listBackupFolder(fileSystem, replacementList);
  if (listed != 0) {
    noteFailure(fileSystem, failure, kBackupFolderName);
    if (listed == kBackupsNotAFolder) {
      SjisText::copy(failure.reason, sizeof failure.reason, kBackupsNotAFolderReason);
    }
    return -1;
  }
  if (noSequenceLeft(failure)) return -1;
  const int filled = fillIncomplete(fileSystem, failure);
  // A replacement that changes nothing leaves no empty backups folder behind either.
  if (filled != 0 && !hadFolder) fileSystem.removeFolder(kBackupFolderName);
  if (filled != 0) return -1;
  backup.madeFolder = !hadFolder;
  backup.pending = true;
  return 0;
}

int nameKeptPair(FileSystem& fileSystem, PairBackup* backup, PairFailure& failure) {
  if (backup != nullptr ? !backup->pending : !fileSystem.exists(kIncompleteFolder)) return 0;
  // A start that completes a replacement has no listing of its own yet.
  if (backup == nullptr && listBackupFolder(fileSystem, replacementList) != 0) {
    noteFailure(fileSystem, failure, kBackupFolderName);
    return -1;
  }
  if (noSequenceLeft(failure)) return -1;
  char name[kBackupNameCapacity];
  char path[kBackupPathCapacity];
  Clock& clock = backup != nullptr ? backup->clock : systemClock();
  nameFor(replacementList.highest + 1, clock.localTime(), name);
  backupPath(name, nullptr, path);
  if (fileSystem.rename(kIncompleteFolder, path, RenameMode::keepExisting) != 0 ||
      !syncFolder(fileSystem, kBackupFolderName)) {
    noteFailure(fileSystem, failure, kBackupFolderName);
    return -1;
  }
  if (backup != nullptr) {
    backup->pending = false;
    SjisText::copy(backup->made, kBackupNameCapacity, name);
  }
  return 0;
}

void settleBackup(FileSystem& fileSystem, PairBackup& backup, bool replaced, bool oldPairStays) {
  if (!replaced) {
    if (!backup.pending || !oldPairStays) return;
    fileSystem.removeFolder(kIncompleteFolder);
    backup.pending = false;
    if (backup.madeFolder) fileSystem.removeFolder(kBackupFolderName);
    else syncFolder(fileSystem, kBackupFolderName);
    return;
  }
  if (backup.made[0] != '\0') prune(fileSystem, backup);
}

void dropUnnamedBackup(FileSystem& fileSystem) {
  if (!fileSystem.exists(kIncompleteFolder)) return;
  if (fileSystem.removeFolder(kIncompleteFolder) == 0) syncFolder(fileSystem, kBackupFolderName);
}

void unremovedLine(const PairBackup& backup, int index, char (&line)[kUnremovedLineCapacity]) {
  int at = 0;
  line[0] = '\0';
  if (index >= kUnremovedNoted) {
    SjisText::append(line, kUnremovedLineCapacity, at, "and ");
    appendNumber(line, kUnremovedLineCapacity, at, backup.unremovedCount - kUnremovedNoted, 1);
    SjisText::append(line, kUnremovedLineCapacity, at, " more backups that cannot be removed");
    return;
  }
  SjisText::append(line, kUnremovedLineCapacity, at, "cannot remove backups/");
  SjisText::append(line, kUnremovedLineCapacity, at, backup.unremoved[index].name);
  SjisText::append(line, kUnremovedLineCapacity, at, ": ");
  SjisText::append(line, kUnremovedLineCapacity, at, backup.unremoved[index].reason);
}
