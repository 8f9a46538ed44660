// The backup that seeddict makes of a learned pair before it replaces it, under the fault
// library: killed at each step of making it (by links, and by copies where links fail),
// each backup is whole or absent and the pair is the learned one; a full disk during a
// copying backup refuses the replacement and leaves nothing of the backup.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <csignal>
#include <memory>
#include <set>

#include "harness.h"
#include "learning_model.h"

namespace robustness {
namespace {

// KOTOBA_FAULT_TIME in UTC.
const std::string kBackupName = "20231114-221336";
// Both links fail, as across devices: the backup is copied.
const std::string kLinksFail = "link:1:eio,link:2:eio";

class BackupFaults : public ::testing::Test {
protected:
  void SetUp() override {
    directory_ = std::make_unique<ScratchFolder>("backup");
    writeFile(*directory_ / "JYOGAI.TNG", readFile(exclusionSourcePath()));
    Random random(11);
    std::set<std::string> taken;
    learned_ = seedFiles();
    growLearningFiles(learned_, 12, 10, random, exclusionText(exclusionSourcePath()), taken);
  }

  RunResult seeddict(const std::string& plan, const std::string& log = {}) {
    RunOptions options;
    options.directory = directory_->path();
    options.input = "y\n";
    options.environment = {"TZ=UTC", "KOTOBA_FAULT=" + plan};
    if (!log.empty()) options.environment.push_back("KOTOBA_FAULT_LOG=" + log);
    return runProgram(seeddictPath(), {}, options);
  }

  // The operations of a backup made with `plan`: from its first folder to its rename.
  std::vector<Operation> backupSteps(const std::string& plan) {
    writeLearningFiles(directory_->path(), learned_);
    const std::string logPath = *directory_ / "operations.log";
    removeFile(logPath);
    const RunResult result = seeddict(plan, logPath);
    EXPECT_EQ(result.exitStatus, 0) << result.console;
    std::vector<Operation> steps;
    bool inBackup = false;
    for (const Operation& operation : readOperationLog(logPath)) {
      if (operation.kind == "mkdir") inBackup = true;
      if (inBackup) steps.push_back(operation);
      if (operation.kind == "renamedir") break;
    }
    removeFile(logPath);
    removeBackups();
    return steps;
  }

  void removeBackups() {
    const std::string backups = *directory_ / "backups";
    for (const std::string& name : namesIn(backups)) {
      for (const std::string& file : namesIn(backups + "/" + name)) {
        removeFile(backups + "/" + name + "/" + file);
      }
      ::rmdir((backups + "/" + name).c_str());
    }
  }

  // Empty, or what is wrong with the backups: each one under its name is the learned pair.
  std::string tornBackups() {
    const std::string backups = *directory_ / "backups";
    for (const std::string& name : namesIn(backups)) {
      if (name == ".incomplete") continue; // removed by the next backup
      const FileSet files = readLearningFiles(backups + "/" + name);
      if (namesIn(backups + "/" + name).size() != 2 || describeDifference(learned_, files) != "") {
        return name + " is not the learned pair";
      }
    }
    return {};
  }

  void crashAtEachStep(const std::string& plan, int expectedSteps) {
    const std::vector<Operation> steps = backupSteps(plan);
    EXPECT_GE(static_cast<int>(steps.size()), expectedSteps);
    for (const Operation& step : steps) {
      if (step.kind == "link" && !plan.empty()) continue; // failing already
      for (const std::string mode : {"kill", "killafter"}) {
        writeLearningFiles(directory_->path(), learned_);
        const std::string fault = step.kind + ":" + std::to_string(step.number) + ":" + mode;
        const std::string context = fault + " on " + step.file + " with " + plan;
        const RunResult result = seeddict(plan + (plan.empty() ? "" : ",") + fault);
        EXPECT_EQ(result.signal, SIGKILL) << context;
        EXPECT_EQ(describeDifference(learned_, readLearningFiles(directory_->path())), "")
            << context;
        EXPECT_EQ(tornBackups(), "") << context;
      }
    }
    // The next replacement clears what the crashes left.
    writeLearningFiles(directory_->path(), learned_);
    const RunResult again = seeddict("");
    EXPECT_EQ(again.exitStatus, 0) << again.console;
    EXPECT_EQ(namesIn(*directory_ / "backups").count(".incomplete"), 0u);
    EXPECT_EQ(tornBackups(), "");
    EXPECT_GE(namesIn(*directory_ / "backups").size(), 1u);
  }

  std::unique_ptr<ScratchFolder> directory_;
  FileSet learned_;
};

TEST_F(BackupFaults, AKillWhileLinkingLeavesEachBackupWholeOrAbsent) {
  crashAtEachStep("", 3); // the folder, two links, the rename
}

TEST_F(BackupFaults, AKillWhileCopyingLeavesEachBackupWholeOrAbsent) {
  crashAtEachStep(kLinksFail, 8); // and each copy's open, writes and sync
}

// Killed once its backup is named but before its marker: the pair stays, and the backup's
// links are its very files. The next start drops that backup before talk writes the pair,
// so no backup follows what she learns afterwards.
TEST_F(BackupFaults, ABackupLeftLinkedToThePairInPlaceIsDroppedAtTheNextStart) {
  writeLearningFiles(directory_->path(), learned_);
  const RunResult killed = seeddict("renamedir:1:killafter");
  ASSERT_EQ(killed.signal, SIGKILL) << killed.console;
  ASSERT_EQ(namesIn(*directory_ / "backups").count(kBackupName), 1u);
  RunOptions options;
  options.directory = directory_->path();
  options.input = utf8(u8"とうさき が すき\n\n");
  const RunResult talk = runProgram(talkPath(), {}, options);
  EXPECT_EQ(talk.exitStatus, 0) << talk.console;
  EXPECT_NE(describeDifference(learned_, readLearningFiles(directory_->path())), "");
  EXPECT_EQ(tornBackups(), "");
  EXPECT_EQ(namesIn(*directory_ / "backups").count(kBackupName), 0u);
}

// The backup's files are the replaced files themselves, not copies.
TEST_F(BackupFaults, ABackupLinksTheReplacedFiles) {
  writeLearningFiles(directory_->path(), learned_);
  struct stat before {};
  ASSERT_EQ(::stat((*directory_ / "BUN.DAT").c_str(), &before), 0);
  const RunResult result = seeddict("");
  ASSERT_EQ(result.exitStatus, 0) << result.console;
  struct stat kept {};
  ASSERT_EQ(::stat((*directory_ / ("backups/" + kBackupName + "/BUN.DAT")).c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, before.st_ino);
  EXPECT_EQ(tornBackups(), "");
}

TEST_F(BackupFaults, AFullDiskDuringACopyRefusesTheReplacement) {
  for (const std::string fault : {"pwrite:1:enospc", "pwrite:1:short", "fsync:1:eio"}) {
    writeLearningFiles(directory_->path(), learned_);
    const RunResult result = seeddict(kLinksFail + "," + fault);
    EXPECT_EQ(result.exitStatus, 1) << fault;
    EXPECT_TRUE(contains(result.console, "FILE write error")) << fault << "\n" << result.console;
    EXPECT_TRUE(contains(result.console, "backups/.incomplete/BUN.DAT: ")) << result.console;
    EXPECT_FALSE(contains(result.console, "successful")) << fault;
    EXPECT_EQ(describeDifference(learned_, readLearningFiles(directory_->path())), "") << fault;
    EXPECT_EQ(namesIn(*directory_ / "backups"), std::set<std::string>{}) << fault;
  }
}

} // namespace
} // namespace robustness
