#include "memory_tool/memory_restore.h"

#include "learning/pair_backup.h"
#include "learning/pair_replacement.h"
#include "learning/record_formats.h"
#include "memory_tool/memory_backups.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace {

// The backup's files as the new pair; a file the backup does not hold (the replaced pair
// had only the other) becomes an empty one.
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
    return !fileSystem.exists(path) || copyFileInto(fileSystem, path, handle);
  }

  const char* backup_;
};

// A name of `backups` whose folder holds a file of the pair. Its form rules out any
// path: no "/", no "..".
bool isBackup(FileSystem& fileSystem, const char* name) {
  if (!isBackupName(name)) return false;
  char sentences[kBackupPathCapacity];
  char index[kBackupPathCapacity];
  backupPath(name, kSentenceFileName, sentences);
  backupPath(name, kIndexFileName, index);
  return fileSystem.exists(sentences) || fileSystem.exists(index);
}

void reportRestored(MemoryTool& tool, const char* name, const PairBackup& backup) {
  TextOutput& out = tool.out;
  out.put("restored ");
  out.put(kBackupFolderName);
  out.put("/");
  out.put(name);
  out.put(": ");
  out.putNumber(recordsInBackup(tool, name, kSentenceFileName));
  out.put(" sentences and ");
  out.putNumber(recordsInBackup(tool, name, kIndexFileName));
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
  if (finishPendingReplacement(fileSystem, folder, failure) == 0) {
    BackupContents contents(name);
    result = replacePair(fileSystem, folder, contents, failure, backup);
  }
  fileSystem.close(folder);
  if (result == PairReplacement::done) {
    reportRestored(tool, name, backup);
    return kStatusSuccess;
  }
  return reportReplacementFailure(tool, result, failure, "the restored memory");
}
