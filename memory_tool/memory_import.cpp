#include "memory_tool/memory_import.h"

#include "learning/memory_lock.h"
#include "learning/pair_replacement.h"
#include "memory_tool/export_reader.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/record_writer.h"
#include "memory_tool/text_output.h"
#include "platform/file_system.h"

namespace {

FileRecordWriter recordWriter; // its 64 KiB buffer in static storage

// The new pair, generated afresh from the export text for each file.
class ExportContents final : public PairContents {
public:
  ExportContents(MemoryTool& tool, int text, ImportProblem& problem)
      : tool_(tool), text_(text), problem_(problem) {}

  bool writeSentences(FileSystem& fileSystem, int handle) override {
    return write(ExportPart::sentences, fileSystem, handle);
  }
  bool writeWordEntries(FileSystem& fileSystem, int handle) override {
    return write(ExportPart::entries, fileSystem, handle);
  }

private:
  bool write(ExportPart part, FileSystem& fileSystem, int handle) {
    recordWriter.start(fileSystem, handle);
    return readExportText(tool_.fileSystem, text_, tool_.decoder, part, &recordWriter, problem_) == 0 &&
           recordWriter.flush() == 0;
  }

  MemoryTool& tool_;
  int text_;
  ImportProblem& problem_;
};

void reportProblem(MemoryTool& tool, const char* file, const ImportProblem& problem) {
  ToolMessage message(tool);
  message.text(file);
  if (problem.line > 0) message.text(" line ").number(problem.line);
  message.text(": ").text(problem.text).text("; nothing changed").end();
}

} // namespace

int importMemory(MemoryTool& tool, const char* file) {
  FileSystem& fileSystem = tool.fileSystem;
  const int text = fileSystem.open(file, FileOpenMode::readOnly);
  if (text < 0) {
    reportError(tool, file, ": ", fileSystem.lastFailure());
    return kStatusError;
  }
  ImportProblem problem;
  ExportCounts counts;
  if (readExportText(fileSystem, text, tool.decoder, ExportPart::check, nullptr, problem, &counts) != 0) {
    fileSystem.close(text);
    reportProblem(tool, file, problem);
    return kStatusError;
  }
  ForeignFolder refusal;
  const int folder = lockOwnMemory(fileSystem, refusal);
  if (folder == kMemoryNotOwn) {
    fileSystem.close(text);
    reportForeignFolder(tool, refusal);
    return kStatusError;
  }
  if (folder < 0) {
    fileSystem.close(text);
    reportError(tool, folder == kMemoryInUse
                          ? "the memory is in use (a talk or seeddict runs on it); nothing changed"
                          : "cannot open the memory folder; nothing changed");
    return kStatusError;
  }
  PairReplacement result = PairReplacement::writeFailed;
  PairFailure failure;
  if (finishPendingReplacement(fileSystem, folder, failure) == 0) {
    ExportContents contents(tool, text, problem);
    result = replacePair(fileSystem, folder, contents, failure);
  }
  fileSystem.close(folder);
  fileSystem.close(text);
  if (result == PairReplacement::done) {
    tool.out.put("imported ");
    tool.out.putNumber(counts.sentences);
    tool.out.put(" sentences and ");
    tool.out.putNumber(counts.entries);
    tool.out.put(" word entries\n");
    tool.out.flush();
    return kStatusSuccess;
  }
  if (problem.line > 0) reportProblem(tool, file, problem); // the text changed meanwhile
  ToolMessage message(tool);
  if (failure.file != nullptr) message.text(failure.file).text(": ");
  message.text(failure.reason[0] != '\0' ? failure.reason : "cannot write the new pair");
  // Once the marker is whole the new pair is decided: the next start completes it.
  message.text(result == PairReplacement::writeFailed && replacementPending(fileSystem)
                   ? "; the new memory is decided, and the next start of talk completes it"
                   : "; her memory is as it was");
  message.end();
  return kStatusError;
}
