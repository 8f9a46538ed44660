/*
 * Lists the backups with record counts worked out from file sizes, without reading a record.
 * listBackups steps from name to name and asks recordsInBackup once for each file of the pair.
 */
#include "memory_tool/memory_backups.h"

#include <cstdint>

#include "learning/pair_backup.h"
#include "learning/record_formats.h"
#include "memory_tool/listing_lines.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "platform/file_system.h"
#include "text/sjis_text.h"

std::int32_t recordsInBackup(MemoryTool& tool, const char* backup, const char* file) {
  char path[kBackupPathCapacity];
  backupPath(backup, file, path);
  const int handle = tool.fileSystem.open(path, FileOpenMode::readOnly);
  if (handle < 0) return 0;
  const std::int32_t size = tool.fileSystem.size(handle);
  tool.fileSystem.close(handle);
  // Any name other than the sentence file's is measured with the word entry size.
  const bool sentences = SjisText::length(file) == SjisText::length(kSentenceFileName) &&
                         SjisText::sameBytes(file, kSentenceFileName, SjisText::length(file));
  // A size that could not be had counts as 0, and the division drops an incomplete last record.
  return size < 0 ? 0 : size / (sentences ? kSentenceRecordSize : kWordEntrySize);
}

int listBackups(MemoryTool& tool) {
  TextOutput& out = tool.out;
  char name[kBackupNameCapacity];
  char previous[kBackupNameCapacity] = {};
  // The search goes on from the last name seen; on the first round previous is empty, and nullptr
  // is passed instead.
  while (nextBackup(tool.fileSystem, previous[0] != '\0' ? previous : nullptr, name) == 1) {
    out.put(name);
    out.put("  ");
    out.putNumber(recordsInBackup(tool, name, kSentenceFileName));
    out.put(" sentences  ");
    out.putNumber(recordsInBackup(tool, name, kIndexFileName));
    out.put(" word entries\n");
    // A copy is needed because the next call writes over name.
    SjisText::copy(previous, sizeof previous, name);
  }
  return finishListing(tool, kStatusSuccess);
}

void reportKeptBackup(MemoryTool& tool, const PairBackup& backup) {
  if (backup.made[0] == '\0') return;
  tool.out.put("kept the memory it replaced in ");
  tool.out.put(kBackupFolderName);
  tool.out.put("/");
  tool.out.put(backup.made);
  tool.out.put("\n");
}
