#include "memory_tool/memory_init.h"

#include <initializer_list>

#include "learning/memory_lock.h"
#include "learning/memory_names.h"
#include "learning/pair_backup.h"
#include "learning/pair_replacement.h"
#include "learning/record_formats.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "seeddict/seed_dictionary.h"

namespace {

constexpr int kPathCapacity = 4096;

// What an older launcher's first-run.new holds, moved in where each name is free.
constexpr const char* kFirstRunFiles[] = {kIndexFileName, kSentenceFileName, kExclusionFileName};

// A name in use, by a file or by a link (one that leads nowhere too).
bool isPresent(FileSystem& fileSystem, const char* name) {
  if (fileSystem.exists(name)) return true;
  const int handle = fileSystem.open(name, FileOpenMode::readOnlyNoFollow);
  if (handle >= 0) fileSystem.close(handle);
  return handle == FileSystem::kNotRegularFile;
}

bool isRegularFile(FileSystem& fileSystem, const char* path) {
  const int handle = fileSystem.open(path, FileOpenMode::readOnly);
  if (handle < 0) return false;
  fileSystem.close(handle);
  return true;
}

// "DIR/NAME" into `out`; false when it does not fit.
bool joinPath(const char* folder, const char* name, char (&out)[kPathCapacity]) {
  int length = 0;
  for (const char* part : {folder, "/", name}) {
    for (; *part != '\0'; ++part) {
      if (length + 1 >= kPathCapacity) return false;
      out[length++] = *part;
    }
  }
  out[length] = '\0';
  return true;
}

// The pair of an older checkout, copied; a file it lacks becomes an empty one.
class CopiedContents final : public PairContents {
public:
  CopiedContents(const char* sentences, const char* index) : sentences_(sentences), index_(index) {}

  bool writeSentences(FileSystem& fileSystem, int handle) override {
    return sentences_ == nullptr || copyFileInto(fileSystem, sentences_, handle);
  }
  bool writeWordEntries(FileSystem& fileSystem, int handle) override {
    return index_ == nullptr || copyFileInto(fileSystem, index_, handle);
  }

private:
  const char* sentences_; // the older BUN.DAT's path; nullptr: none
  const char* index_;     // the older MATRIX.DAT's path; nullptr: none
};

// first-run.new's files moved in where their names are free, then the folder removed;
// first-run.tmp removed. 0, or -1 after the message (first-run.new then stays).
int completeOlderFirstRun(MemoryTool& tool, int folder) {
  FileSystem& fileSystem = tool.fileSystem;
  if (isPresent(fileSystem, kOlderDecidedFolder)) {
    for (const char* name : kFirstRunFiles) {
      char moved[kPathCapacity];
      joinPath(kOlderDecidedFolder, name, moved);
      // A link or a FIFO is no file of the pair, and goes with the folder; a file that is
      // there but cannot be opened stays with it, never removed unread.
      const int handle = fileSystem.open(moved, FileOpenMode::readOnlyNoFollow);
      if (handle == FileSystem::kNotRegularFile) continue;
      if (handle < 0 && !fileSystem.exists(moved)) continue;
      if (handle < 0) {
        reportFileFailure(tool, "move in", moved);
        return -1;
      }
      fileSystem.close(handle);
      if (isPresent(fileSystem, name)) continue; // her own file wins over the older run's
      if (fileSystem.rename(moved, name) != 0) {
        reportFileFailure(tool, "move in", moved);
        return -1;
      }
    }
    fileSystem.syncToDisk(folder);
    if (fileSystem.removeFolder(kOlderDecidedFolder) != 0) {
      reportFileFailure(tool, "remove", kOlderDecidedFolder);
      return -1;
    }
  }
  if (isPresent(fileSystem, kOlderStagingFolder) && fileSystem.removeFolder(kOlderStagingFolder) != 0) {
    reportFileFailure(tool, "remove", kOlderStagingFolder);
    return -1;
  }
  return 0;
}

// A list to give: none, or an empty one (a copy cut short elsewhere may leave it). A
// link or a FIFO under the name is the user's own choice and stays.
bool lacksList(FileSystem& fileSystem) {
  const int handle = fileSystem.open(kExclusionFileName, FileOpenMode::readOnlyNoFollow);
  if (handle >= 0) {
    const bool empty = fileSystem.size(handle) == 0;
    fileSystem.close(handle);
    return empty;
  }
  return handle != FileSystem::kNotRegularFile && !fileSystem.exists(kExclusionFileName);
}

// The list `source` copied into JYOGAI.TNG through a temporary that only this run can have
// made (created exclusively, never through a link), synced, then renamed. 0, or -1 after
// the message.
int giveList(MemoryTool& tool, int folder, const char* source) {
  FileSystem& fileSystem = tool.fileSystem;
  if (!lacksList(fileSystem)) return 0;
  fileSystem.remove(kListTempName); // a leftover of a run cut short; a link is removed, not followed
  const int handle = fileSystem.open(kListTempName, FileOpenMode::createNew);
  bool copied = handle >= 0;
  if (copied) {
    copied = copyFileInto(fileSystem, source, handle) && fileSystem.syncToDisk(handle) == 0;
    fileSystem.close(handle);
  }
  copied = copied && fileSystem.rename(kListTempName, kExclusionFileName) == 0 &&
           fileSystem.syncToDisk(folder) == 0;
  if (copied) return 0;
  ToolMessage message(tool);
  message.text("cannot copy ").text(source).text(" into ").text(tool.folder).text(": ")
      .text(fileSystem.lastFailure());
  message.end();
  fileSystem.remove(kListTempName);
  return -1;
}

enum class Outcome { kept, seeded, copied };

int reportOutcome(MemoryTool& tool, Outcome outcome, const FirstRun& run) {
  TextOutput& out = tool.out;
  switch (outcome) {
  case Outcome::kept: out.put("her memory is in "); break;
  case Outcome::seeded: out.put("made a fresh memory in "); break;
  case Outcome::copied:
    out.put("copied her memory from ");
    out.put(run.from);
    out.put(" (left as it was) into ");
    break;
  }
  out.put(run.folder);
  out.put('\n');
  return out.flush() ? kStatusSuccess : kStatusError;
}

// With the lock held in a folder of the user's own: the older run's leftovers, then the
// list, then the pair. The list comes first, so that a run cut short between them leaves a
// folder that the next run completes with the same list.
int prepare(MemoryTool& tool, int folder, const FirstRun& run, Outcome& outcome) {
  FileSystem& fileSystem = tool.fileSystem;
  if (completeOlderFirstRun(tool, folder) != 0) return kStatusError;
  // A replacement decided by a run that was cut short is completed, as every program that
  // opens the pair does; one that cannot be is her memory too, which talk reports. With
  // one of the pair left, a fresh pair would replace the survivor: talk says what is
  // missing.
  PairFailure pending;
  const bool completed = finishPendingReplacement(fileSystem, folder, pending) == 0;
  const bool hasMemory = !completed || isPresent(fileSystem, kSentenceFileName) ||
                         isPresent(fileSystem, kIndexFileName) ||
                         isPresent(fileSystem, kPairMarkerName);
  static char sentences[kPathCapacity];
  static char index[kPathCapacity];
  static char list[kPathCapacity];
  bool hasSentences = false; // the folder to copy holds them
  bool hasIndex = false;
  if (!hasMemory && run.from != nullptr && joinPath(run.from, kSentenceFileName, sentences) &&
      joinPath(run.from, kIndexFileName, index) && joinPath(run.from, kExclusionFileName, list)) {
    hasSentences = isRegularFile(fileSystem, sentences);
    hasIndex = isRegularFile(fileSystem, index);
  }
  const bool copy = hasSentences || hasIndex;
  const char* listSource = copy && isRegularFile(fileSystem, list) ? list : run.exclusions;
  if (listSource != nullptr && giveList(tool, folder, listSource) != 0) return kStatusError;
  if (hasMemory) return kStatusSuccess;

  CopiedContents copied(hasSentences ? sentences : nullptr, hasIndex ? index : nullptr);
  PairContents& contents = copy ? static_cast<PairContents&>(copied) : seedPairContents();
  PairFailure failure;
  PairBackup backup{systemClock()}; // nothing to keep: neither file is there
  const PairReplacement result = replacePair(fileSystem, folder, contents, failure, backup);
  if (result != PairReplacement::done) {
    ToolMessage message(tool);
    if (copy) message.text("could not copy her memory from ").text(run.from);
    else message.text("could not make a fresh memory in ").text(tool.folder);
    message.text(": ").text(failure.file).text(": ").text(failure.reason).end();
    return kStatusError;
  }
  outcome = copy ? Outcome::copied : Outcome::seeded;
  return kStatusSuccess;
}

} // namespace

int initMemory(MemoryTool& tool, const FirstRun& run) {
  FileSystem& fileSystem = tool.fileSystem;
  // Before any name is created or written: the lock, and a folder of the user's own.
  ForeignFolder refusal;
  const int folder = lockOwnMemory(fileSystem, refusal);
  if (folder == kMemoryNotOwn) {
    reportForeignFolder(tool, refusal, "nothing created");
    return kStatusError;
  }
  if (folder == kMemoryInUse) {
    ToolMessage(tool)
        .text("her memory in ")
        .text(run.folder)
        .text(" is in use: end the other kotoba, talk or seeddict on it first")
        .end();
    return kStatusInUse;
  }
  if (folder < 0) {
    reportLockFailure(tool, folder, "nothing created");
    return kStatusError;
  }
  Outcome outcome = Outcome::kept;
  const int status = prepare(tool, folder, run, outcome);
  fileSystem.close(folder);
  return status == kStatusSuccess ? reportOutcome(tool, outcome, run) : status;
}
