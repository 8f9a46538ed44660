#include "memory_tool/memory_restore.h"

#include <initializer_list>

#include "learning/pair_backup.h"
#include "learning/pair_replacement.h"
#include "learning/record_formats.h"
#include "memory_tool/memory_backups.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace {

// The backup's files as the new pair; restore takes only a whole backup, so both are there.
class BackupContents final : public PairContents {
public:
  explicit BackupContents(const char* backup) : backup_(backup) {}

  bool writeSentences(FileSystem& fileSystem, int handle) override {
    return copy(fileSystem, kSentenceFileName, handle);
  }
  bool writeWordEntries(FileSystem& fileSystem, int handle) override {
    return copy(fileSystem, kIndexFileName, handle);
  }

private:
  bool copy(FileSystem& fileSystem, const char* file, int handle) {
    char path[kBackupPathCapacity];
    backupPath(backup_, file, path);
    return copyFileInto(fileSystem, path, handle);
  }

  const char* backup_; // the backup's name in backups/
};

// A name of `backups` that is a backup's folder. Its form rules out any path: no "/", no "..".
bool isBackup(FileSystem& fileSystem, const char* name) {
  if (!isBackupName(name)) return false;
  char folder[kBackupPathCapacity];
  backupPath(name, nullptr, folder);
  return fileSystem.exists(folder);
}

// The file of the pair in place that is the very file of the backup (planted, or left by
// an older version): nullptr when there is none. A pair kept through links is left to the
// replacement, which refuses it.
const char* fileSharedWithPair(FileSystem& fileSystem, const char* name) {
  char target[8];
  for (const char* file : {kSentenceFileName, kIndexFileName}) {
    if (fileSystem.readLink(file, target, sizeof target) >= 0) return nullptr;
  }
  for (const char* file : {kSentenceFileName, kIndexFileName}) {
    char path[kBackupPathCapacity];
    backupPath(name, file, path);
    const int handle = fileSystem.open(path, FileOpenMode::readOnlyNoFollow);
    if (handle < 0) continue;
    const bool shared = fileSystem.isOpenUnder(handle, file);
    fileSystem.close(handle);
    if (shared) return file;
  }
  return nullptr;
}

// Whether the backup can be restored, with the lock held; its message otherwise.
bool isRestorable(MemoryTool& tool, const char* name, BackupCheck& check) {
  check = checkBackup(tool.fileSystem, name);
  if (check.state != BackupState::whole) {
    char missing[kMissingTextCapacity];
    describeMissing(check, missing);
    ToolMessage(tool)
        .text("cannot restore backups/").text(name).text(": it is incomplete, ").text(missing)
        .text("; nothing changed")
        .end();
    return false;
  }
  const char* shared = fileSharedWithPair(tool.fileSystem, name);
  if (shared != nullptr) {
    ToolMessage(tool)
        .text("backups/").text(name).text(" holds the very ").text(shared)
        .text(" in place, not a copy: restoring it would change nothing; nothing changed")
        .end();
    return false;
  }
  return true;
}

void reportRestored(MemoryTool& tool, const char* name, const BackupCheck& check,
                    const PairBackup& backup) {
  TextOutput& out = tool.out;
  out.put("restored ");
  out.put(kBackupFolderName);
  out.put("/");
  out.put(name);
  out.put(": ");
  out.putNumber(check.sentences);
  out.put(" sentences and ");
  out.putNumber(check.wordEntries);
  out.put(" word entries\n");
  reportKeptBackup(tool, backup);
  out.flush();
}

} // namespace

int restoreMemory(MemoryTool& tool, const char* name) {
  FileSystem& fileSystem = tool.fileSystem;
  if (!isBackup(fileSystem, name)) {
    reportError(tool, "no backup ", name,
                " in backups (kotoba-memory backups lists them); nothing changed");
    return kStatusError;
  }
  int status = kStatusError;
  const int folder = lockForReplacement(tool, status);
  if (folder < 0) return status;
  PairReplacement result = PairReplacement::writeFailed;
  PairFailure failure;
  // The backup restored stays whatever the pruning: it may be the oldest of them.
  PairBackup backup{systemClock(), name};
  BackupCheck check;
  if (finishPendingReplacement(fileSystem, folder, failure) == 0) {
    if (!isRestorable(tool, name, check)) {
      fileSystem.close(folder);
      return kStatusError;
    }
    BackupContents contents(name);
    result = replacePair(fileSystem, folder, contents, failure, backup);
  }
  fileSystem.close(folder);
  if (result == PairReplacement::done) {
    reportRestored(tool, name, check, backup);
    return kStatusSuccess;
  }
  return reportReplacementFailure(tool, result, failure, "the restored memory");
}
