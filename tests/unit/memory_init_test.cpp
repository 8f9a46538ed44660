// init on the in-memory file system: a folder without a memory gets a fresh one (or a
// copy of an older checkout's) and the word list given; what an older launcher's first
// run left is moved in. A first run failed at any call, then run again, leaves the very
// memory that a first run without a failure makes.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "learning/memory_names.h"
#include "memory_tool/memory_init.h"
#include "tests/support/memory_round_trip.h"
#include "tests/support/pending_replacement.h"
#include "tests/support/record_bytes.h"

namespace {

constexpr char kList[] = "/source/JYOGAI.TNG";
constexpr char kListBytes[] = "\x82\xa0\x82\xa2\r\n";

struct InitRun {
  MemoryToolHarness harness;
  MemoryFileSystem& fs = harness.fileSystem;
  FirstRun run;
  InitRun() {
    fs.folders.insert("/source");
    fs.files[kList] = kListBytes;
    run.folder = "/memory";
    run.exclusions = kList;
  }
  int init() {
    harness.output.bytes.clear();
    harness.errorOutput.bytes.clear();
    return initMemory(harness.tool, run);
  }
  // The memory folder's files, the source's left out.
  std::map<std::string, std::string> memory() const {
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : fs.files) {
      if (!name.starts_with("/source/")) files[name] = bytes;
    }
    return files;
  }
};

TEST(MemoryInitCommand, MakesAFreshMemoryWithTheListOnceOnly) {
  InitRun first;
  ASSERT_EQ(first.init(), kStatusSuccess) << first.harness.errorOutput.bytes;
  EXPECT_EQ(first.harness.output.bytes, "made a fresh memory in /memory\n");
  EXPECT_FALSE(first.fs.files[kSentenceFileName].empty());
  EXPECT_FALSE(first.fs.files[kIndexFileName].empty());
  EXPECT_EQ(first.fs.files[kExclusionFileName], kListBytes);
  EXPECT_EQ(first.fs.files.count(kListTempName), 0u);
  EXPECT_EQ(first.fs.openHandleCount(), 0);
  const auto made = first.memory();
  ASSERT_EQ(first.init(), kStatusSuccess);
  EXPECT_EQ(first.harness.output.bytes, "her memory is in /memory\n");
  EXPECT_EQ(first.memory(), made);
}

TEST(MemoryInitCommand, CopiesAnOlderCheckoutAndLeavesItAsItWas) {
  InitRun copy;
  copy.fs.folders.insert("/old");
  copy.fs.files["/old/BUN.DAT"] = sentenceRecordBytes("うん");
  copy.fs.files["/old/MATRIX.DAT"] = wordEntryBytes("うん", {1});
  copy.fs.files["/old/JYOGAI.TNG"] = "old list\r\n";
  copy.run.from = "/old";
  const auto before = copy.fs.files;
  ASSERT_EQ(copy.init(), kStatusSuccess) << copy.harness.errorOutput.bytes;
  EXPECT_EQ(copy.harness.output.bytes, "copied her memory from /old (left as it was) into /memory\n");
  EXPECT_EQ(copy.fs.files[kSentenceFileName], before.at("/old/BUN.DAT"));
  EXPECT_EQ(copy.fs.files[kIndexFileName], before.at("/old/MATRIX.DAT"));
  EXPECT_EQ(copy.fs.files[kExclusionFileName], "old list\r\n");
  for (const char* name : {"/old/BUN.DAT", "/old/MATRIX.DAT", "/old/JYOGAI.TNG"}) {
    EXPECT_EQ(copy.fs.files[name], before.at(name)) << name;
  }
}

// What an older launcher's first run left: the pair it decided, and its staging folder.
void leaveOlderFirstRun(MemoryFileSystem& fs) {
  fs.folders.insert(kOlderDecidedFolder);
  fs.folders.insert(kOlderStagingFolder);
  const std::string decided = kOlderDecidedFolder;
  fs.files[decided + "/BUN.DAT"] = sentenceRecordBytes("うん");
  fs.files[decided + "/MATRIX.DAT"] = wordEntryBytes("うん", {1});
  fs.files[std::string(kOlderStagingFolder) + "/BUN.DAT"] = "cut short";
}

TEST(MemoryInitCommand, MovesInWhatAnOlderFirstRunDecided) {
  InitRun older;
  leaveOlderFirstRun(older.fs);
  ASSERT_EQ(older.init(), kStatusSuccess) << older.harness.errorOutput.bytes;
  EXPECT_EQ(older.harness.output.bytes, "her memory is in /memory\n");
  EXPECT_EQ(older.fs.files[kSentenceFileName], sentenceRecordBytes("うん"));
  EXPECT_EQ(older.fs.files[kIndexFileName], wordEntryBytes("うん", {1}));
  EXPECT_EQ(older.fs.folders.count(kOlderDecidedFolder), 0u);
  EXPECT_EQ(older.fs.folders.count(kOlderStagingFolder), 0u);
}

TEST(MemoryInitCommand, CreatesNothingInAFolderNotTheUsersOwnOrInUse) {
  for (const bool inUse : {false, true}) {
    InitRun refused;
    if (inUse) refused.fs.lockedByOthers.push_back(".");
    else refused.fs.folderRefusal = "writable by other users";
    EXPECT_EQ(refused.init(), inUse ? kStatusInUse : kStatusError);
    EXPECT_TRUE(refused.memory().empty()) << inUse;
    EXPECT_NE(refused.harness.errorOutput.bytes.find(inUse ? "is in use" : "nothing created"),
              std::string::npos)
        << refused.harness.errorOutput.bytes;
    EXPECT_EQ(refused.fs.openHandleCount(), 0);
  }
}

// Each call of each step failed in turn, then init run again without a fault: the memory
// that a run without failure makes, byte for byte, and no temporary file. (A lock that
// cannot be taken counts as held: the in-use case above.)
TEST(MemoryInitCommand, AFirstRunCutByAFailureIsCompletedByTheNext) {
  InitRun clean;
  ASSERT_EQ(clean.init(), kStatusSuccess);
  const auto expected = clean.memory();
  int failures = 0;
  for (const std::string& plan :
       faultPlans({"open", "pread", "pwrite", "lseek", "ftruncate", "fsync", "rename", "unlink",
                   "mkdir", "rmdir"},
                  5)) {
    SCOPED_TRACE(plan);
    InitRun cut;
    cut.fs.planFaults(plan.c_str());
    const int status = cut.init();
    EXPECT_EQ(cut.fs.openHandleCount(), 0);
    if (status != kStatusSuccess) {
      ++failures;
      EXPECT_EQ(status, kStatusError);
      EXPECT_NE(cut.harness.errorOutput.bytes.find("Input/output error"), std::string::npos)
          << cut.harness.errorOutput.bytes;
    }
    cut.fs.planFaults("");
    ASSERT_EQ(cut.init(), kStatusSuccess) << cut.harness.errorOutput.bytes;
    EXPECT_EQ(cut.memory(), expected);
  }
  EXPECT_GT(failures, 10);
}

// The same for the older first run's leftovers: moved in whole by the run after a failure.
TEST(MemoryInitCommand, AnOlderFirstRunCutByAFailureIsCompletedByTheNext) {
  InitRun clean;
  leaveOlderFirstRun(clean.fs);
  ASSERT_EQ(clean.init(), kStatusSuccess);
  const auto expected = clean.memory();
  int failures = 0;
  for (const std::string& plan : faultPlans({"open", "rename", "unlink", "rmdir", "fsync"}, 4)) {
    SCOPED_TRACE(plan);
    InitRun cut;
    leaveOlderFirstRun(cut.fs);
    cut.fs.planFaults(plan.c_str());
    failures += cut.init() != kStatusSuccess;
    EXPECT_EQ(cut.fs.openHandleCount(), 0);
    cut.fs.planFaults("");
    ASSERT_EQ(cut.init(), kStatusSuccess) << cut.harness.errorOutput.bytes;
    EXPECT_EQ(cut.memory(), expected);
    EXPECT_EQ(cut.fs.folders.count(kOlderDecidedFolder) + cut.fs.folders.count(kOlderStagingFolder), 0u);
  }
  EXPECT_GT(failures, 4);
}

} // namespace
