#include "memory_tool/memory_import.h"

#include "learning/pair_backup.h"
#include "learning/pair_replacement.h"
#include "memory_tool/export_reader.h"
#include "memory_tool/memory_backups.h"
#include "memory_tool/memory_check.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/record_writer.h"
#include "memory_tool/text_output.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace {

FileRecordWriter recordWriter; // its 64 KiB buffer in static storage
ExportReader exportReader;     // its 64 KiB line buffer too

// The new pair, written from the text as it is read: the sentences, then, from where
// they end, the entries. The replacement calls them in that order.
class ExportContents final : public PairContents {
public:
  explicit ExportContents(ExportReader& reader) : reader_(reader) {}

  bool writeSentences(FileSystem& fileSystem, int handle) override {
    return write(ExportPart::sentences, fileSystem, handle);
  }
  bool writeWordEntries(FileSystem& fileSystem, int handle) override {
    return write(ExportPart::entries, fileSystem, handle);
  }

  // The text had an error or could not be read: the replacement stopped for it.
  bool textFailed() const { return result_ == ExportRead::badText; }

private:
  bool write(ExportPart part, FileSystem& fileSystem, int handle) {
    recordWriter.start(fileSystem, handle);
    result_ = reader_.read(part, &recordWriter);
    if (result_ == ExportRead::done && recordWriter.flush() != 0) result_ = ExportRead::writeFailed;
    return result_ == ExportRead::done;
  }

  ExportReader& reader_; // the text being imported
  ExportRead result_ = ExportRead::done; // how the last part read ended
};

void reportProblem(MemoryTool& tool, const char* file, const ImportProblem& problem) {
  ToolMessage message(tool);
  message.text(file);
  if (problem.line > 0) message.text(" line ").number(problem.line);
  message.text(": ").text(problem.text).text("; nothing changed").end();
}

// The report of an import that is done: what it holds, then on the errors what the
// text could not promise, and what check finds in the new pair. Under the lock, so that
// the pair checked is the one imported.
void reportImported(MemoryTool& tool, const char* file, const PairBackup& backup) {
  const ExportCounts counts = exportReader.counts();
  tool.out.put("imported ");
  tool.out.putNumber(counts.sentences);
  tool.out.put(" sentences and ");
  tool.out.putNumber(counts.entries);
  tool.out.put(" word entries\n");
  reportKeptBackup(tool, backup);
  tool.out.flush();
  if (!exportReader.checkedWhole()) {
    reportError(tool, file, " is a version-1 export, without an end line: "
                            "its completeness cannot be checked");
  }
  const std::int64_t findings = writeFindings(tool, tool.errors);
  if (findings > 0) {
    ToolMessage(tool)
        .text("imported as the text has it; check finds ")
        .number(findings)
        .text(findings == 1 ? " thing in the new memory (above)" : " things in the new memory (above)")
        .end();
  }
}

} // namespace

int importMemory(MemoryTool& tool, const char* file) {
  FileSystem& fileSystem = tool.fileSystem;
  const int text = fileSystem.open(file, FileOpenMode::readOnly);
  if (text < 0) {
    reportError(tool, file, ": ", fileSystem.lastFailure());
    return kStatusError;
  }
  if (exportReader.start(fileSystem, text, tool.decoder) != ExportRead::done) {
    fileSystem.close(text);
    reportProblem(tool, file, exportReader.problem());
    return kStatusError;
  }
  int status = kStatusError;
  const int folder = lockForReplacement(tool, status);
  if (folder < 0) {
    fileSystem.close(text);
    return status;
  }
  PairReplacement result = PairReplacement::writeFailed;
  PairFailure failure;
  ExportContents contents(exportReader);
  PairBackup backup{systemClock()};
  if (finishPendingReplacement(fileSystem, folder, failure) == 0) {
    result = replacePair(fileSystem, folder, contents, failure, backup);
  }
  if (result == PairReplacement::done) reportImported(tool, file, backup);
  fileSystem.close(folder);
  fileSystem.close(text);
  if (result == PairReplacement::done) return kStatusSuccess;
  if (contents.textFailed()) {
    reportProblem(tool, file, exportReader.problem());
    return kStatusError;
  }
  return reportReplacementFailure(tool, result, failure, "the new memory");
}
