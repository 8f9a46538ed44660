// restore on the in-memory file system: the backup's pair in place of the old one, which
// is kept as a backup in turn; at every failure the plans cause, the old pair or the
// backup's whole once the next run has completed what was decided, the backup restored
// untouched, nothing left open.

#include <gtest/gtest.h>

#include <string>

#include "memory_tool/memory_restore.h"
#include "tests/support/memory_round_trip.h"
#include "tests/support/pending_replacement.h"
#include "tests/support/record_bytes.h"

namespace {

constexpr char kBackup[] = "0001-20261220-120000";
const std::string kBackupSentences = "backups/0001-20261220-120000/BUN.DAT";
const std::string kBackupEntries = "backups/0001-20261220-120000/MATRIX.DAT";

struct RestoreRun {
  MemoryToolHarness harness;
  MemoryFileSystem& fs = harness.fileSystem;
  const std::string oldSentences = sentenceRecordBytes("こんにちは");
  const std::string oldEntries = wordEntryBytes("はい", {1});
  const std::string backupSentences = sentenceRecordBytes("うん") + sentenceRecordBytes("そう");
  const std::string backupEntries = wordEntryBytes("そう", {1, 2});

  RestoreRun() {
    harness.setPair(oldSentences, oldEntries);
    fs.folders.insert("backups");
    fs.folders.insert(std::string("backups/") + kBackup);
    fs.files[kBackupSentences] = backupSentences;
    fs.files[kBackupEntries] = backupEntries;
  }
  bool pairIsOld() { return fs.files[kSentenceFileName] == oldSentences && fs.files[kIndexFileName] == oldEntries; }
  bool pairIsRestored() {
    return fs.files[kSentenceFileName] == backupSentences && fs.files[kIndexFileName] == backupEntries;
  }
  bool backupUntouched() {
    return fs.files[kBackupSentences] == backupSentences && fs.files[kBackupEntries] == backupEntries;
  }
};

TEST(MemoryRestoreCommand, PutsTheBackupInPlaceAndKeepsTheOldPair) {
  RestoreRun run;
  ASSERT_EQ(restoreMemory(run.harness.tool, kBackup), kStatusSuccess) << run.harness.errorOutput.bytes;
  EXPECT_TRUE(run.pairIsRestored());
  EXPECT_TRUE(run.backupUntouched());
  const std::string& said = run.harness.output.bytes;
  EXPECT_EQ(said.rfind("restored backups/0001-20261220-120000: 2 sentences and 1 word entries\n"
                       "kept the memory it replaced in backups/",
                       0),
            0u)
      << said;
  int keptOld = 0;
  for (const auto& [name, bytes] : run.fs.files) {
    keptOld += name.starts_with("backups/0002-") && name.ends_with("/BUN.DAT") && bytes == run.oldSentences;
  }
  EXPECT_EQ(keptOld, 1);
  EXPECT_EQ(run.fs.openHandleCount(), 0);
}

TEST(MemoryRestoreCommand, RefusesWhatIsNoWholeBackupAndChangesNothing) {
  struct Case {
    const char* name;
    const char* said;
    void (*prepare)(MemoryFileSystem&);
  };
  const Case cases[] = {
      {"0009-20261220-120000", "no backup 0009-20261220-120000 in backups", [](MemoryFileSystem&) {}},
      {"../backups/0001-20261220-120000", "no backup ../backups/", [](MemoryFileSystem&) {}},
      {kBackup, "it is incomplete, no MATRIX.DAT",
       [](MemoryFileSystem& fs) { fs.files.erase(kBackupEntries); }},
      {kBackup, "it is incomplete, BUN.DAT is not of whole records",
       [](MemoryFileSystem& fs) { fs.files[kBackupSentences] += "x"; }},
  };
  for (const Case& c : cases) {
    RestoreRun run;
    c.prepare(run.fs);
    const auto before = run.fs.files;
    EXPECT_EQ(restoreMemory(run.harness.tool, c.name), kStatusError) << c.said;
    EXPECT_NE(run.harness.errorOutput.bytes.find(c.said), std::string::npos) << run.harness.errorOutput.bytes;
    EXPECT_EQ(run.fs.files, before) << c.said;
    EXPECT_EQ(run.fs.openHandleCount(), 0) << c.said;
  }
}

// Each call of each step failed in turn: success with the backup in place, or the reason
// said; and once the next run has completed a replacement that was decided, the old pair
// or the backup's, never a mix; the backup restored is never touched.
TEST(MemoryRestoreCommand, FailedAtEachStepThePairIsOldOrRestored) {
  int failures = 0;
  for (const std::string& plan :
       faultPlans({"open", "pread", "pwrite", "lseek", "ftruncate", "fsync", "rename", "unlink",
                   "link", "mkdir", "renamedir"},
                  6)) {
    SCOPED_TRACE(plan);
    RestoreRun run;
    run.fs.planFaults(plan.c_str());
    const int status = restoreMemory(run.harness.tool, kBackup);
    EXPECT_EQ(run.fs.openHandleCount(), 0);
    if (status == kStatusSuccess) {
      EXPECT_TRUE(run.pairIsRestored());
    } else {
      ++failures;
      EXPECT_EQ(status, kStatusError);
      // A backup that cannot be read counts as incomplete, and nothing is changed.
      const std::string& said = run.harness.errorOutput.bytes;
      EXPECT_TRUE(said.find("Input/output error") != std::string::npos ||
                  said.find("it is incomplete") != std::string::npos)
          << said;
    }
    ASSERT_EQ(finishAsTheNextRun(run.fs), 0);
    EXPECT_TRUE(run.pairIsOld() || run.pairIsRestored());
    EXPECT_TRUE(status != kStatusSuccess || run.pairIsRestored());
    EXPECT_TRUE(run.backupUntouched());
    for (const char* temporary : {kSentenceTempName, kIndexTempName, kPairMarkerName}) {
      EXPECT_EQ(run.fs.files.count(temporary), 0u) << temporary;
    }
  }
  EXPECT_GT(failures, 10);
}

TEST(MemoryRestoreCommand, WaitsForTheLockHolder) {
  RestoreRun run;
  run.fs.lockedByOthers.push_back(".");
  const auto before = run.fs.files;
  EXPECT_EQ(restoreMemory(run.harness.tool, kBackup), kStatusInUse);
  EXPECT_EQ(run.fs.files, before);
  EXPECT_EQ(run.fs.openHandleCount(), 0);
}

} // namespace
