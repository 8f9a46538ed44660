/*
 * Counts the records of the sentence file through a read-only handle and compares the count with
 * kMaxSentences, the exit status carrying the answer.
 */
#include "memory_tool/memory_full.h"

#include "learning/record_formats.h"
#include "learning/record_io.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "platform/file_system.h"

int showWhetherFull(MemoryTool& tool) {
  FileSystem& fileSystem = tool.fileSystem;
  const int handle = fileSystem.open(kSentenceFileName, FileOpenMode::readOnly);
  if (handle == FileSystem::kNotRegularFile) return kStatusFound;
  if (handle < 0) {
    // Only a name that does not exist means room left; a file that is there but will not open is
    // an error, since its count stays unknown.
    if (!fileSystem.exists(kSentenceFileName)) return kStatusFound;
    reportFileFailure(tool, "open", kSentenceFileName);
    return kStatusError;
  }
  const int records = countRecords(fileSystem, handle, kSentenceRecordSize);
  fileSystem.close(handle);
  if (records < 0) {
    reportFileFailure(tool, "read the size of", kSentenceFileName);
    return kStatusError;
  }
  // As talk's append decides it: no room for one more record.
  if (records < kMaxSentences) return kStatusFound;
  tool.out.putNumber(kMaxSentences);
  tool.out.put('\n');
  // A failed flush turns even a full memory into kStatusError, as the number may not have been
  // written.
  return tool.out.flush() ? kStatusSuccess : kStatusError;
}
