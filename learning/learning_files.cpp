#include "learning/learning_files.h"

#include "learning/failure_line.h"
#include "learning/memory_lock.h"
#include "learning/pair_replacement.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace {

// The fixes that the English lines suggest. The hint for a missing file depends on its
// partner: with one of the pair left, seeddict would replace it without asking.
constexpr char kFixCopyExclusion[] =
    "copy the shipped JYOGAI.TNG (share/kotoba/ where installed, data/ in the source) here";
constexpr char kFixReadable[] = "make it a file that you may read and write (chmod u+rw)";
constexpr char kFixReadableExclusion[] = "make it a file that you may read (chmod u+r)";
constexpr char kFixSeed[] = "run seeddict in this folder to make a fresh memory";
constexpr char kFixRestoreSentences[] =
    "restore it from a backup; seeddict would start her memory over, replacing MATRIX.DAT";
constexpr char kFixRestoreIndex[] =
    "restore it from a backup; seeddict would start her memory over, replacing BUN.DAT";
constexpr char kFixInUse[] = "end the other talk or seeddict on this memory first";
constexpr char kFixDamaged[] = "talk cannot read it; move it away and restore a backup";
constexpr char kFixOdd[] = "it must be a regular file; move it away and restore a backup";
constexpr char kFixFolder[] = "make this folder one that you may read and write (chmod u+rwx .)";
constexpr char kFixPending[] =
    "a replacement of the pair (PAIR.NEW) could not be completed; make this folder writable "
    "and start again";

// The English line for a record file that could not be opened for reading and writing.
void explainOpenFailure(FileSystem& fileSystem, Console& console, const char* name,
                        const char* partner, const char* fixWithoutPartner) {
  const char* fix = kFixReadable;
  if (!fileSystem.exists(name)) fix = fileSystem.exists(partner) ? fixWithoutPartner : kFixSeed;
  writeFailureLine(console, name, fileSystem.lastFailure(), fix);
}

// A torn append leaves a partial record at the end; cutting to whole records removes
// it and never adds bytes. Returns -1 when the end cannot be found.
int cutToWholeRecords(FileSystem& fileSystem, int handle, std::int32_t recordSize) {
  const std::int32_t size = fileSystem.size(handle);
  if (size < 0) return -1;
  const std::int32_t whole = size / recordSize * recordSize;
  if (whole != size) fileSystem.setLength(handle, whole);
  return 0;
}

} // namespace

int loadExclusionText(FileSystem& fileSystem, Console& console,
                      char (&exclusionText)[kExclusionBufferSize]) {
  for (char& byte : exclusionText) byte = '\0';
  int bytesRead = -1;
  const int handle = fileSystem.open(kExclusionFileName, FileOpenMode::readOnly);
  if (handle >= 0) {
    bytesRead = fileSystem.readAt(handle, exclusionText, kExclusionReadLimit, 0);
    fileSystem.close(handle);
  }
  if (bytesRead < 1) {
    for (char& byte : exclusionText) byte = '\0';
    console.writeText("\n除外単語ファイルがオープンできません\n");
    const bool missing = handle < 0 && !fileSystem.exists(kExclusionFileName);
    writeFailureLine(console, kExclusionFileName,
                     bytesRead == 0 ? "empty" : fileSystem.lastFailure(),
                     missing || bytesRead == 0 ? kFixCopyExclusion : kFixReadableExclusion);
    return -1;
  }
  return 0;
}

int openLearningFiles(FileSystem& fileSystem, Console& console, LearningFiles& files) {
  files.fileSystem = &fileSystem;
  // One memory, one writer: the lock on the folder lasts as long as its handle, so while
  // another talk, a seeddict or an import holds it, no file here is cut, read or written.
  const int folder = lockMemory(fileSystem);
  if (folder == kMemoryInUse) {
    console.writeText("\n辞書ファイルは他のプログラムが使用中です\n");
    writeFailureLine(console, kSentenceFileName, fileSystem.lastFailure(), kFixInUse);
    return -1;
  }
  if (folder < 0) {
    console.writeText("\n辞書ファイルがオープンできません\n");
    writeFailureLine(console, ".", fileSystem.lastFailure(), kFixFolder);
    return -1;
  }
  PairFailure pending;
  if (finishPendingReplacement(fileSystem, folder, pending) != 0) {
    console.writeText("\n辞書ファイルがオープンできません\n");
    writeFailureLine(console, pending.file, pending.reason, kFixPending);
    fileSystem.close(folder);
    return -1;
  }
  const int sentenceFile = fileSystem.open(kSentenceFileName, FileOpenMode::readWrite);
  if (sentenceFile == FileSystem::kNotRegularFile) {
    console.writeText("\n辞書ファイルが異常です\n");
    writeFailureLine(console, kSentenceFileName, fileSystem.lastFailure(), kFixOdd);
  } else if (sentenceFile < 0) {
    console.writeText("\n辞書ファイルがオープンできません\n");
    explainOpenFailure(fileSystem, console, kSentenceFileName, kIndexFileName,
                       kFixRestoreSentences);
  }
  if (sentenceFile < 0) {
    fileSystem.close(folder);
    return -1;
  }
  const int indexFile = fileSystem.open(kIndexFileName, FileOpenMode::readWrite);
  if (indexFile == FileSystem::kNotRegularFile) {
    console.writeText("\nインデックスファイルが異常です\n");
    writeFailureLine(console, kIndexFileName, fileSystem.lastFailure(), kFixOdd);
  } else if (indexFile < 0) {
    console.writeText("\nマトリックスファイルがオープンできません\n");
    explainOpenFailure(fileSystem, console, kIndexFileName, kSentenceFileName, kFixRestoreIndex);
  }
  if (indexFile < 0) {
    fileSystem.close(sentenceFile);
    fileSystem.close(folder);
    return -1;
  }
  const char* damaged = nullptr;
  const char* damagedFile = nullptr;
  if (cutToWholeRecords(fileSystem, sentenceFile, kSentenceRecordSize) < 0) {
    damaged = "\n辞書ファイルが異常です\n";
    damagedFile = kSentenceFileName;
  } else if (cutToWholeRecords(fileSystem, indexFile, kWordEntrySize) < 0) {
    damaged = "\nインデックスファイルが異常です\n";
    damagedFile = kIndexFileName;
  }
  if (damaged != nullptr) {
    console.writeText(damaged);
    writeFailureLine(console, damagedFile, fileSystem.lastFailure(), kFixDamaged);
    fileSystem.close(sentenceFile);
    fileSystem.close(indexFile);
    fileSystem.close(folder);
    return -1;
  }
  files.sentenceFile = sentenceFile;
  files.indexFile = indexFile;
  files.folder = folder;
  return 0;
}
