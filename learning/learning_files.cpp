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
constexpr char kFixPendingTemp[] =
    "a replacement of the pair (PAIR.NEW) names it, but it is not the file that was written; "
    "move it and PAIR.NEW away to keep the pair as it is";

// One of the pair, with its messages.
struct RecordFile {
  const char* name;              // BUN.DAT or MATRIX.DAT
  const char* partner;           // the other file of the pair
  std::int32_t recordSize;       // of its records, which a start-up cut keeps whole
  const char* openMessage;       // it cannot be opened for reading and writing
  const char* damagedMessage;    // it is no regular file, or its end cannot be found
  const char* fixWithoutPartner; // the fix when it is missing and its partner is not
};

constexpr RecordFile kSentences = {kSentenceFileName, kIndexFileName, kSentenceRecordSize,
                                   "\n辞書ファイルがオープンできません\n",
                                   "\n辞書ファイルが異常です\n", kFixRestoreSentences};
constexpr RecordFile kIndex = {kIndexFileName, kSentenceFileName, kWordEntrySize,
                               "\nマトリックスファイルがオープンできません\n",
                               "\nインデックスファイルが異常です\n", kFixRestoreIndex};

// Opens the file for reading and writing: its handle, or -1 after its message. With
// `oddLater` a name that is no regular file is kNotRegularFile without a message, its
// reason noted in `odd` for reportOddFile.
int openRecordFile(FileSystem& fileSystem, Console& console, const RecordFile& file,
                   PairFailure* oddLater = nullptr) {
  const int handle = fileSystem.open(file.name, FileOpenMode::readWrite);
  if (handle == FileSystem::kNotRegularFile && oddLater != nullptr) {
    noteFailure(fileSystem, *oddLater, file.name);
    return handle;
  }
  if (handle == FileSystem::kNotRegularFile) {
    console.writeText(file.damagedMessage);
    writeFailureLine(console, file.name, fileSystem.lastFailure(), kFixOdd);
  } else if (handle < 0) {
    console.writeText(file.openMessage);
    const char* fix = kFixReadable;
    if (!fileSystem.exists(file.name)) {
      fix = fileSystem.exists(file.partner) ? file.fixWithoutPartner : kFixSeed;
    }
    writeFailureLine(console, file.name, fileSystem.lastFailure(), fix);
  }
  return handle < 0 ? -1 : handle;
}

void reportOddFile(Console& console, const RecordFile& file, const PairFailure& odd) {
  console.writeText(file.damagedMessage);
  writeFailureLine(console, file.name, odd.reason, kFixOdd);
}

// A torn append leaves a partial record at the end; cutting to whole records removes
// it and never adds bytes. 0, or -1 after the damaged-file message when the end cannot
// be found.
int cutToWholeRecords(FileSystem& fileSystem, Console& console, const RecordFile& file,
                      int handle) {
  const std::int32_t size = fileSystem.size(handle);
  if (size < 0) {
    console.writeText(file.damagedMessage);
    writeFailureLine(console, file.name, fileSystem.lastFailure(), kFixDamaged);
    return -1;
  }
  const std::int32_t whole = size / file.recordSize * file.recordSize;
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
  ForeignFolder refusal;
  const int folder = lockOwnMemory(fileSystem, refusal);
  if (folder == kMemoryNotOwn) {
    console.writeText("\n辞書ファイルがオープンできません\n");
    writeFailureLine(console, refusal.folder, refusal.reason, refusal.fix);
    return -1;
  }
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
    // A temporary file named is one that the completion refused to rename.
    const bool tempRefused = pending.file == kSentenceTempName || pending.file == kIndexTempName;
    writeFailureLine(console, pending.file, pending.reason,
                     tempRefused ? kFixPendingTemp : kFixPending);
    fileSystem.close(folder);
    return -1;
  }
  const int sentenceFile = openRecordFile(fileSystem, console, kSentences);
  if (sentenceFile < 0) {
    fileSystem.close(folder);
    return -1;
  }
  // An index that is no regular file has no end to seek: that failure comes after
  // BUN.DAT's end was found and its torn tail cut.
  PairFailure oddIndex;
  const int indexFile = openRecordFile(fileSystem, console, kIndex, &oddIndex);
  if (indexFile == FileSystem::kNotRegularFile &&
      cutToWholeRecords(fileSystem, console, kSentences, sentenceFile) == 0) {
    reportOddFile(console, kIndex, oddIndex);
  }
  if (indexFile < 0) {
    fileSystem.close(sentenceFile);
    fileSystem.close(folder);
    return -1;
  }
  // Neither is cut unless both could be opened.
  if (cutToWholeRecords(fileSystem, console, kSentences, sentenceFile) < 0 ||
      cutToWholeRecords(fileSystem, console, kIndex, indexFile) < 0) {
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
