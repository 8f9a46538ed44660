// backups on the in-memory file system: a line for each backup, whole or not, in the
// order made; a failure to read one shows it incomplete, never with counts it does not
// hold, and changes no file.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "memory_tool/memory_backups.h"
#include "tests/support/memory_round_trip.h"
#include "tests/support/pending_replacement.h"
#include "tests/support/record_bytes.h"

namespace {

constexpr char kListing[] = "0001-20261220-120000  2 sentences  1 word entries\n"
                            "0002-20261221-080000  incomplete: no MATRIX.DAT\n";

struct BackupsRun {
  MemoryToolHarness harness;
  MemoryFileSystem& fs = harness.fileSystem;
  BackupsRun() {
    fs.folders.insert("backups");
    fs.folders.insert("backups/0001-20261220-120000");
    fs.folders.insert("backups/0002-20261221-080000");
    fs.files["backups/0001-20261220-120000/BUN.DAT"] =
        sentenceRecordBytes("うん") + sentenceRecordBytes("そう");
    fs.files["backups/0001-20261220-120000/MATRIX.DAT"] = wordEntryBytes("そう", {1, 2});
    fs.files["backups/0002-20261221-080000/BUN.DAT"] = sentenceRecordBytes("はい");
  }
};

TEST(MemoryBackupsCommand, ListsEachBackupWholeOrNot) {
  BackupsRun run;
  EXPECT_EQ(listBackups(run.harness.tool), kStatusSuccess);
  EXPECT_EQ(run.harness.output.bytes, kListing);
  EXPECT_EQ(run.harness.errorOutput.bytes, "");
  EXPECT_EQ(run.fs.openHandleCount(), 0);
}

TEST(MemoryBackupsCommand, WithoutBackupsListsNothing) {
  MemoryToolHarness harness;
  EXPECT_EQ(listBackups(harness.tool), kStatusSuccess);
  EXPECT_EQ(harness.output.bytes, "");
  harness.fileSystem.files["backups"] = "a file";
  EXPECT_EQ(listBackups(harness.tool), kStatusError);
  EXPECT_NE(harness.errorOutput.bytes.find("backups: "), std::string::npos) << harness.errorOutput.bytes;
}

// Each read of a backup failed in turn: its line says it is incomplete, every other line
// is as it was, no file changes and nothing stays open.
TEST(MemoryBackupsCommand, AFailedReadShowsTheBackupIncomplete) {
  const std::string whole = std::string(kListing).substr(0, std::string(kListing).find('\n') + 1);
  int shown = 0;
  for (const std::string& plan : faultPlans({"open", "pread", "lseek"}, 4)) {
    SCOPED_TRACE(plan);
    BackupsRun run;
    const auto before = run.fs.files;
    run.fs.planFaults(plan.c_str());
    EXPECT_EQ(listBackups(run.harness.tool), kStatusSuccess);
    const std::string& said = run.harness.output.bytes;
    shown += said != kListing;
    const std::size_t end = said.find('\n') + 1;
    EXPECT_TRUE(said.substr(0, end) == whole || said.starts_with("0001-20261220-120000  incomplete: "))
        << said;
    EXPECT_TRUE(said.substr(end).starts_with("0002-20261221-080000  incomplete: ")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_EQ(run.fs.files, before);
    EXPECT_EQ(run.fs.openHandleCount(), 0);
  }
  EXPECT_GT(shown, 0);
}

} // namespace
