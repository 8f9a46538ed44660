#include "learning/learning_files.h"

#include "platform/console.h"
#include "platform/file_system.h"

namespace {

// A torn append leaves a partial record at the end; cutting to whole records removes
// it and never adds bytes. Returns -1 when the end cannot be found.
int cutToWholeRecords(FileSystem& fileSystem, int handle, std::int32_t recordSize) {
  const std::int32_t size = fileSystem.seek(handle, 0, SeekOrigin::end);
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
    bytesRead = fileSystem.read(handle, exclusionText, kExclusionReadLimit);
    fileSystem.close(handle);
  }
  if (bytesRead < 1) {
    for (char& byte : exclusionText) byte = '\0';
    console.writeText("\n除外単語ファイルがオープンできません\n");
    return -1;
  }
  return 0;
}

int openLearningFiles(FileSystem& fileSystem, Console& console, LearningFiles& files) {
  files.fileSystem = &fileSystem;
  const int sentenceFile = fileSystem.open(kSentenceFileName, FileOpenMode::readWrite);
  if (sentenceFile < 0) {
    console.writeText("\n辞書ファイルがオープンできません\n");
    return -1;
  }
  // One memory, one writer: the lock on BUN.DAT lasts as long as the handle, so while
  // another talk or a seeddict holds it, neither file is cut, read or written here.
  if (fileSystem.lockExclusive(sentenceFile) < 0) {
    console.writeText("\n辞書ファイルは他のプログラムが使用中です\n");
    fileSystem.close(sentenceFile);
    return -1;
  }
  const int indexFile = fileSystem.open(kIndexFileName, FileOpenMode::readWrite);
  if (indexFile < 0) {
    console.writeText("\nマトリックスファイルがオープンできません\n");
    fileSystem.close(sentenceFile);
    return -1;
  }
  if (cutToWholeRecords(fileSystem, sentenceFile, kSentenceRecordSize) < 0) {
    console.writeText("\n辞書ファイルが異常です\n");
    fileSystem.close(sentenceFile);
    fileSystem.close(indexFile);
    return -1;
  }
  if (cutToWholeRecords(fileSystem, indexFile, kWordEntrySize) < 0) {
    console.writeText("\nインデックスファイルが異常です\n");
    fileSystem.close(sentenceFile);
    fileSystem.close(indexFile);
    return -1;
  }
  files.sentenceFile = sentenceFile;
  files.indexFile = indexFile;
  return 0;
}
