// The export command on the in-memory file system: the file it is given is replaced whole
// or left as it was at every failure the plans cause, never one of the memory's own, and
// no temporary file is left behind.

#include <gtest/gtest.h>

#include <string>

#include "memory_tool/memory_export.h"
#include "tests/support/memory_round_trip.h"
#include "tests/support/record_bytes.h"

namespace {

constexpr char kExportFolder[] = "/export";
constexpr char kExportPath[] = "/export/memory.txt";
constexpr char kOldExport[] = "the export of yesterday\n";

struct ExportRun {
  MemoryToolHarness harness;
  ExportRun() {
    harness.setPair(sentenceRecordBytes("こんにちは") + sentenceRecordBytes("うん"),
                    wordEntryBytes("はい", {1, 2}));
    harness.fileSystem.folders.insert(kExportFolder);
    harness.fileSystem.files[kExportPath] = kOldExport;
  }
  // Files of the export's folder other than the export itself.
  int leftovers() const {
    int count = 0;
    for (const auto& [name, bytes] : harness.fileSystem.files) {
      count += name.starts_with("/export/") && name != kExportPath;
    }
    return count;
  }
};

TEST(MemoryExportCommand, ReplacesTheFileWhole) {
  ExportRun run;
  const std::string expected = run.harness.exportText();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(exportMemory(run.harness.tool, kExportPath), kStatusSuccess)
      << run.harness.errorOutput.bytes;
  EXPECT_EQ(run.harness.fileSystem.files[kExportPath], expected);
  EXPECT_EQ(run.leftovers(), 0);
  EXPECT_EQ(run.harness.fileSystem.openHandleCount(), 0);
  EXPECT_GE(run.harness.fileSystem.folderSyncCount, 1) << "the rename is put on disk";
}

// Each call of each step that can fail, failed in turn: the old export or the new one,
// the reason said, nothing left open or behind.
TEST(MemoryExportCommand, FailedAtEachStepTheFileIsOldOrNew) {
  const std::string expected = ExportRun().harness.exportText();
  for (const char* operation : {"open", "pwrite", "fsync", "rename"}) {
    int failures = 0;
    for (int call = 1; call <= 4; ++call) {
      for (const char* mode : {"eio", "enospc"}) {
        ExportRun run;
        const std::string plan = std::string(operation) + ":" + std::to_string(call) + ":" + mode;
        SCOPED_TRACE(plan);
        run.harness.fileSystem.planFaults(plan.c_str());
        const int status = exportMemory(run.harness.tool, kExportPath);
        const std::string& now = run.harness.fileSystem.files[kExportPath];
        if (status == kStatusSuccess) {
          EXPECT_EQ(now, expected);
        } else {
          ++failures;
          EXPECT_EQ(status, kStatusError);
          EXPECT_EQ(now, kOldExport);
          const std::string& said = run.harness.errorOutput.bytes;
          EXPECT_NE(said.find(std::string(mode) == "eio" ? "Input/output error"
                                                           : "No space left on device"),
                    std::string::npos)
              << said;
        }
        EXPECT_EQ(run.leftovers(), 0);
        EXPECT_EQ(run.harness.fileSystem.openHandleCount(), 0);
      }
    }
    EXPECT_GT(failures, 0) << operation << " is a step of the export";
  }
}

// The memory's own files by any name, its reserved names, its backups and a folder are
// never the export's target; nothing changes.
TEST(MemoryExportCommand, RefusesTheMemorysOwnFilesAndFolders) {
  struct Case {
    const char* target;
    const char* said;
  };
  const Case cases[] = {
      {"BUN.DAT", "it is the memory's own BUN.DAT"},
      {"notes.txt", "it is the memory's own MATRIX.DAT"}, // a link to it
      {"PAIR.NEW", "the memory folder keeps the name PAIR.NEW for itself"},
      {"backups", "the memory folder keeps the name backups for itself"},
      {"backups/0001-20261220-120000/notes.txt", "it is in the memory's backups"},
      {"/export/folder", "Is a directory; the file is as it was"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ExportRun run;
    MemoryFileSystem& fs = run.harness.fileSystem;
    fs.symbolicLinks["notes.txt"] = "MATRIX.DAT";
    fs.folders.insert("backups");
    fs.folders.insert("backups/0001-20261220-120000");
    fs.folders.insert("/export/folder");
    const auto before = fs.files;
    EXPECT_EQ(exportMemory(run.harness.tool, c.target), kStatusError);
    EXPECT_NE(run.harness.errorOutput.bytes.find(c.said), std::string::npos)
        << run.harness.errorOutput.bytes;
    EXPECT_EQ(fs.files, before);
    EXPECT_EQ(fs.openHandleCount(), 0);
  }
}

} // namespace
