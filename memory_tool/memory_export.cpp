#include "memory_tool/memory_export.h"

#include "learning/memory_lock.h"
#include "learning/memory_names.h"
#include "learning/pair_backup.h"
#include "memory_tool/export_writer.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "platform/file_system.h"
#include "platform/tool_process.h" // ByteSink
#include "platform/whole_file_replacement.h"
#include "text/sjis_text.h"

namespace {

// Appends to the temporary file of the export, each piece after the last.
class FileSink final : public ByteSink {
public:
  int write(const char* bytes, int count) override { return file->append(bytes, count); }
  WholeFileReplacement* file = nullptr; // the export's, while one runs
};

FileSink fileSink;
TextOutput fileOutput(fileSink); // its 64 KiB buffer in static storage

// "will not export to FILE: ...; nothing written", with the reason's parts.
int refuse(MemoryTool& tool, const char* file, const char* first, const char* second = nullptr,
           const char* third = nullptr) {
  ToolMessage(tool).text("will not export to ").text(file).text(": ").text(first).text(second)
      .text(third).text("; nothing written").end();
  return kStatusError;
}

// The name among `names` that the export's file has, or nullptr.
template <int count>
const char* keptName(const WholeFileReplacement& exportFile, const char* const (&names)[count]) {
  for (const char* name : names) {
    if (SjisText::equals(exportFile.name(), name)) return name;
  }
  return nullptr;
}

// An export to the memory's own files would cut them while they are read: refused when
// the file found is one of them by any name, or lies in the memory folder under a name the
// memory keeps for itself (the backups included). With the lock held, so that no
// replacement renames other files under those names meanwhile.
int refuseMemoryFile(MemoryTool& tool, WholeFileReplacement& exportFile, const char* file) {
  FileSystem& fileSystem = tool.fileSystem;
  FileDescription found;
  if (exportFile.exists()) {
    for (const char* name : kMemoryOwnFiles) {
      if (fileSystem.describe(name, found) == 0 && sameFile(found.identity, exportFile.identity())) {
        return refuse(tool, file, "it is the memory's own ", name);
      }
    }
  }
  FileDescription memoryFolder;
  if (fileSystem.describe(".", memoryFolder) == 0 &&
      fileSystem.describeOpen(exportFile.folder(), found) == 0 &&
      sameFile(memoryFolder.identity, found.identity)) {
    const char* kept = keptName(exportFile, kMemoryOwnFiles);
    if (kept == nullptr) kept = keptName(exportFile, kMemoryOwnFolders);
    if (kept != nullptr) {
      return refuse(tool, file, "the memory folder keeps the name ", kept, " for itself");
    }
  }
  if (fileSystem.describe(kBackupFolderName, found) == 0 &&
      folderLiesWithin(fileSystem, exportFile.folder(), found.identity)) {
    return refuse(tool, file, "it is in the memory's backups");
  }
  return kStatusSuccess;
}

int reportWriteFailure(MemoryTool& tool, const char* file, const char* reason) {
  ToolMessage message(tool);
  message.text("cannot write the export to ").text(file != nullptr ? file : "standard output")
      .text(": ").text(reason);
  message.text(file != nullptr ? "; the file is as it was" : nullptr).end();
  return kStatusError;
}

// The export with the lock held: the pair read, the text written to standard output or
// to the temporary file, which then replaces the file.
// A failed export's message, then its temporary file removed (which may fail in turn,
// and must not change the reason said).
int abandonExport(MemoryTool& tool, WholeFileReplacement& exportFile, const char* file,
                  const char* reason) {
  reportWriteFailure(tool, file, reason);
  exportFile.abandon();
  return kStatusError;
}

int exportLocked(MemoryTool& tool, WholeFileReplacement& exportFile, const char* file) {
  const bool toFile = file != nullptr;
  if (toFile && refuseMemoryFile(tool, exportFile, file) != kStatusSuccess) return kStatusError;
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return kStatusError;
  if (toFile && exportFile.begin() != 0) {
    closePair(tool, pair);
    return abandonExport(tool, exportFile, file, exportFile.failure());
  }
  fileOutput.reset();
  TextOutput& out = toFile ? fileOutput : tool.out;
  const bool complete = writeExport(tool, pair, out);
  const bool written = out.flush();
  closePair(tool, pair);
  if (!complete) {
    exportFile.abandon();
    ToolMessage(tool)
        .text("the memory in ")
        .text(tool.folder)
        .text(" could not be read to its end: ")
        .text(tool.fileSystem.lastFailure())
        .text("; the export is incomplete")
        .text(toFile ? ", nothing written" : nullptr)
        .end();
    return kStatusError;
  }
  if (!written || (toFile && exportFile.finish() != 0)) {
    if (toFile && exportFile.renamed()) {
      ToolMessage(tool).text("the export is in ").text(file)
          .text(", but its folder could not be synced: ").text(exportFile.failure()).end();
      return kStatusError;
    }
    return abandonExport(tool, exportFile, file,
                         toFile ? exportFile.failure() : tool.out.failure());
  }
  return kStatusSuccess;
}

} // namespace

int exportMemory(MemoryTool& tool, const char* file) {
  // The export's file, replaced whole.
  WholeFileReplacement exportFile(tool.fileSystem);
  fileSink.file = &exportFile;
  if (file != nullptr && exportFile.find(file) != 0) {
    reportError(tool, file, ": ", exportFile.failure());
    return kStatusError;
  }
  const int folder = lockMemory(tool.fileSystem);
  if (folder < 0) {
    reportLockFailure(tool, folder, "nothing written");
    return folder == kMemoryInUse ? kStatusInUse : kStatusError;
  }
  const int status = exportLocked(tool, exportFile, file);
  tool.fileSystem.close(folder);
  return status;
}
