// The backups as a hostile field meets them, on the real programs: an import killed at any
// step and restores that follow, a clock that the names disagree with, a pair kept through
// symbolic links, a backup that cannot be removed, and odd names under backups/. In each
// case her memory is never lost, a listed backup is whole, and what is refused says why.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "tests/support/pair_bytes.h"
#include "tests/support/record_bytes.h"

namespace robustness {
namespace {

constexpr std::size_t kSentenceBytes = 68;
constexpr std::size_t kEntryBytes = 46;

using testkit::PairBytes;

// "NAME  S sentences  W word entries" or "NAME  incomplete: ..." lines of `backups`.
struct Listed {
  std::string name;
  std::string rest;
};
std::vector<Listed> parseListing(const std::string& output) {
  std::vector<Listed> lines;
  std::size_t at = 0;
  while (at < output.size()) {
    const std::size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end - at);
    const std::size_t gap = line.find("  ");
    lines.push_back({line.substr(0, gap), gap == std::string::npos ? "" : line.substr(gap + 2)});
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

class BackupSafety : public ::testing::Test {
protected:
  void SetUp() override {
    memory_ = std::make_unique<ScratchFolder>("backups");
    work_ = std::make_unique<ScratchFolder>("work");
    writeFile(*memory_ / "JYOGAI.TNG", readFile(exclusionSourcePath()));
    ASSERT_EQ(seeddict("y\n").exitStatus, 0);
    seeds_ = pair();
    learned_ = {seeds_.sentences + sentenceRecordBytes("ねこ が すき"),
                seeds_.index + wordEntryBytes("ねこ", {9})};
    removeBackups();
  }

  PairBytes pair() const { return testkit::pairIn(memory_->path()); }
  void putPair(const PairBytes& pair) const { testkit::putPairIn(memory_->path(), pair); }
  void removeBackups() const {
    const std::string command = "rm -rf '" + (*memory_ / "backups") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  RunResult seeddict(const std::string& answer, std::vector<std::string> environment = {}) const {
    ShimRunOptions options;
    options.directory = memory_->path();
    options.input = answer;
    options.environment = std::move(environment);
    return runProgram(seeddictPath(), {}, options);
  }
  // `frozen`: with the fault library and its frozen clock; otherwise at the real time.
  RunResult tool(std::vector<std::string> arguments, std::vector<std::string> environment = {},
                 bool frozen = true) const {
    arguments.insert(arguments.begin(), {"--memory", memory_->path()});
    ShimRunOptions options;
    options.directory = work_->path();
    options.environment = std::move(environment);
    options.preload = frozen;
    return runProgram(KOTOBA_MEMORY_TOOL_PATH, arguments, options);
  }
  std::string exportOf(const PairBytes& state, const std::string& name) const {
    putPair(state);
    const std::string file = *work_ / name;
    EXPECT_EQ(tool({"export", file}).exitStatus, 0);
    return file;
  }
  std::vector<Listed> listing() const {
    const RunResult listed = tool({"backups"});
    EXPECT_EQ(listed.exitStatus, 0) << listed.console;
    return parseListing(listed.output);
  }

  std::unique_ptr<ScratchFolder> memory_;
  std::unique_ptr<ScratchFolder> work_;
  PairBytes seeds_;
  PairBytes learned_;
};

// An import of the seeds over the learned pair, or a restore of a backup of the seeds,
// killed at each of its steps, then every backup listed restored: each restore gives
// exactly the pair that was listed, and her memory is never empty, never a restore
// "succeeding" with nothing.
TEST_F(BackupSafety, AReplacementKilledAtAnyStepLeavesNoBackupThatARestoreEmpties) {
  const std::string seedsText = exportOf(seeds_, "seeds.txt");
  int kills = 0;
  int restores = 0;
  for (const bool restoring : {false, true}) {
    for (const std::string step : {"link:1", "link:2", "pwrite:1", "pwrite:2", "fsync:1",
                                   "fsync:2", "fsync:3", "fsync:4", "fsync:5", "fsync:6",
                                   "rename:1", "rename:2", "renamedir:1", "unlink:1"}) {
      for (const std::string mode : {"kill", "killafter"}) {
        removeBackups();
        std::string kept; // the backup of the seeds that the restore puts back
        if (restoring) {
          putPair(seeds_);
          ASSERT_EQ(tool({"import", seedsText}).exitStatus, 0);
          kept = listing().at(0).name;
        }
        putPair(learned_);
        const std::string plan = (restoring ? "restore " : "import ") + step + ":" + mode;
        const std::vector<std::string> replacement =
            restoring ? std::vector<std::string>{"restore", kept}
                      : std::vector<std::string>{"import", seedsText};
        const RunResult killed = tool(replacement, {"KOTOBA_FAULT=" + step + ":" + mode});
        if (killed.signal != SIGKILL) continue; // the replacement had no such step
        ++kills;
        if (restoring) {
          const std::vector<Listed> after = listing();
          ASSERT_FALSE(after.empty()) << plan;
          EXPECT_EQ(after[0].name, kept) << plan << ": the backup being restored stays";
        }
        for (const Listed& line : listing()) {
          ASSERT_FALSE(line.rest.starts_with("incomplete")) << plan << ": " << line.rest;
          // Later than the kill, as a person comes to it: another time, other names.
          const RunResult restored = tool({"restore", line.name}, {}, false);
          const PairBytes after = pair();
          ++restores;
          EXPECT_FALSE(after.sentences.empty()) << plan << "\n" << restored.output << restored.console;
          EXPECT_EQ(restored.exitStatus, 0) << plan << "\n" << restored.console;
          const std::string counts = std::to_string(after.sentences.size() / kSentenceBytes) +
                                     " sentences  " +
                                     std::to_string(after.index.size() / kEntryBytes) +
                                     " word entries";
          EXPECT_EQ(line.rest, counts) << plan;
          EXPECT_TRUE(after == learned_ || after == seeds_) << plan;
        }
        // Whatever the kill left, the memory is one of the two pairs once a start has
        // completed what was pending.
        ASSERT_EQ(seeddict("n\n").exitStatus, 0) << plan;
        const PairBytes now = pair();
        EXPECT_TRUE(now == learned_ || now == seeds_) << plan;
      }
    }
  }
  EXPECT_GE(kills, 40);
  std::printf("%d killed imports and restores, %d restores of what they left\n", kills, restores);
}

// The order of making, not the local time in the names: an import under another time zone
// (its names sort before the others) is still the newest, and the pruning keeps it.
TEST_F(BackupSafety, PruningFollowsTheOrderMadeNotTheTimeInTheNames) {
  const std::string seedsText = exportOf(seeds_, "seeds.txt");
  putPair(seeds_);
  for (int run = 0; run < 5; ++run) {
    ASSERT_EQ(tool({"import", seedsText}, {"TZ=Asia/Tokyo"}).exitStatus, 0);
  }
  putPair(learned_); // a lesson
  ASSERT_EQ(tool({"import", seedsText}, {"TZ=America/Los_Angeles"}).exitStatus, 0);
  ASSERT_EQ(tool({"import", seedsText}, {"TZ=Asia/Tokyo"}).exitStatus, 0);
  const std::vector<Listed> listed = listing();
  ASSERT_EQ(listed.size(), 5u);
  const std::string learnedCounts = "9 sentences  62 word entries";
  const std::string seedCounts = "8 sentences  61 word entries";
  EXPECT_EQ(listed[3].rest, learnedCounts) << "the lesson's backup, made next to last";
  EXPECT_EQ(listed[4].rest, seedCounts);
  EXPECT_TRUE(listed[3].name.starts_with("0006-")) << listed[3].name;
  EXPECT_TRUE(listed[4].name.starts_with("0007-")) << listed[4].name;
}

// A pair kept through symbolic links, relative or absolute: every replacement refuses it
// and changes nothing, and talk goes on writing through the links.
TEST_F(BackupSafety, ALinkedPairIsRefusedByEveryReplacementAndTalkWritesThroughIt) {
  const std::string seedsText = exportOf(seeds_, "seeds.txt");
  ASSERT_EQ(tool({"import", seedsText}).exitStatus, 0); // a backup to restore
  const std::string backupName = listing().at(0).name;
  ScratchFolder store("store");
  int refusals = 0;
  for (const bool absolute : {false, true}) {
    for (const std::string linked : {"BUN.DAT", "MATRIX.DAT"}) {
      putPair(learned_);
      const std::string kept = store / linked;
      ASSERT_EQ(::rename((*memory_ / linked).c_str(), kept.c_str()), 0);
      // A relative link names the store from the memory folder.
      const std::string target =
          absolute ? kept : "../" + store.path().substr(store.path().rfind('/') + 1) + "/" + linked;
      ASSERT_EQ(::symlink(target.c_str(), (*memory_ / linked).c_str()), 0);
      const std::string line = linked + " is a link to " + target +
                               ": a replacement would turn it into a file; replace the files "
                               "there, or remove the link\n";
      const RunResult import = tool({"import", seedsText});
      const RunResult restore = tool({"restore", backupName});
      const RunResult seeded = seeddict("y\n");
      EXPECT_EQ(import.exitStatus, 2);
      EXPECT_EQ(import.console, "kotoba-memory: " + line);
      EXPECT_EQ(restore.exitStatus, 2);
      EXPECT_EQ(restore.console, "kotoba-memory: " + line);
      EXPECT_EQ(seeded.exitStatus, 1);
      // The console's line ends, as the terminal driver would make them.
      const std::string screenLine = line.substr(0, line.size() - 1) + "\r\n";
      EXPECT_TRUE(contains(seeded.console, "FILE open error\r\n" + screenLine))
          << seeded.console;
      refusals += 3;
      struct stat attributes {};
      ASSERT_EQ(::lstat((*memory_ / linked).c_str(), &attributes), 0);
      EXPECT_TRUE(S_ISLNK(attributes.st_mode)) << linked;
      EXPECT_EQ(pair(), learned_);
      EXPECT_FALSE(fileExists(*memory_ / "backups/.incomplete/BUN.DAT"));
      EXPECT_EQ(listing().size(), 1u);

      ShimRunOptions options;
      options.directory = memory_->path();
      options.input = utf8(u8"とうさき が すき\n\n");
      const RunResult talk = runProgram(talkPath(), {}, options);
      EXPECT_EQ(talk.exitStatus, 0) << talk.console;
      EXPECT_NE(pair(), learned_) << "talk learned the line";
      ASSERT_EQ(::lstat((*memory_ / linked).c_str(), &attributes), 0);
      EXPECT_TRUE(S_ISLNK(attributes.st_mode)) << "talk kept the link " << linked;
      if (linked == "BUN.DAT") {
        EXPECT_GT(readFile(kept).size(), learned_.sentences.size()) << "written through the link";
      }
      ASSERT_EQ(::unlink((*memory_ / linked).c_str()), 0);
      ASSERT_EQ(::rename(kept.c_str(), (*memory_ / linked).c_str()), 0);
    }
  }
  std::printf("%d replacements of a linked pair refused\n", refusals);
}

// A folder inside the oldest backup: each import says so once and prunes the next oldest.
TEST_F(BackupSafety, ABackupThatCannotBeRemovedNeverStopsThePruning) {
  const std::string seedsText = exportOf(seeds_, "seeds.txt");
  ASSERT_EQ(tool({"import", seedsText}).exitStatus, 0);
  const std::string stuck = listing().at(0).name;
  ASSERT_EQ(::mkdir((*memory_ / ("backups/" + stuck + "/inside")).c_str(), 0700), 0);
  for (int run = 0; run < 9; ++run) {
    const RunResult imported = tool({"import", seedsText});
    EXPECT_EQ(imported.exitStatus, 0) << imported.console;
    const std::string line =
        "kotoba-memory: cannot remove backups/" + stuck + ": Is a directory\n";
    // From the sixth import on, the stuck one is beyond the five.
    EXPECT_EQ(imported.console, run >= 4 ? line : "") << run;
  }
  const std::vector<Listed> listed = listing();
  ASSERT_EQ(listed.size(), 6u);
  EXPECT_EQ(listed[0].name, stuck);
  EXPECT_EQ(listed[0].rest, "incomplete: no BUN.DAT");
  for (std::size_t i = 1; i < listed.size(); ++i) EXPECT_EQ(listed[i].rest, "8 sentences  61 word entries");
  const RunResult refused = tool({"restore", stuck});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.console, "kotoba-memory: cannot restore backups/" + stuck +
                                 ": it is incomplete, no BUN.DAT; nothing changed\n");
}

// Odd names under backups/: a FIFO or a link as a backup's file, a backup missing a file,
// a backups that is no folder. Each is named for what it is, and nothing changes.
TEST_F(BackupSafety, OddBackupsAreNamedForWhatTheyAre) {
  const std::string seedsText = exportOf(seeds_, "seeds.txt");
  putPair(learned_);
  const std::string backups = *memory_ / "backups";
  ASSERT_EQ(::mkdir(backups.c_str(), 0700), 0);
  struct OddCase {
    const char* name;
    const char* listed;
    const char* why;
  };
  const OddCase cases[] = {
      {"0001-20261220-120000", "incomplete: BUN.DAT is not a regular file", "FIFO"},
      {"0002-20261220-120000", "incomplete: MATRIX.DAT is not a regular file", "link"},
      {"0003-20261220-120000", "incomplete: no MATRIX.DAT", "missing"},
      {"0004-20261220-120000", "incomplete: BUN.DAT is not of whole records", "torn"},
      {"0005-20261220-120000", "incomplete: not a folder but a link or a file", "linked folder"},
  };
  for (const OddCase& c : cases) {
    if (std::string(c.why) != "linked folder") {
      ASSERT_EQ(::mkdir((backups + "/" + c.name).c_str(), 0700), 0);
    }
  }
  // A whole pair elsewhere, linked in as a backup.
  ScratchFolder linkedBackup("linked");
  writeFile(linkedBackup / "BUN.DAT", seeds_.sentences);
  writeFile(linkedBackup / "MATRIX.DAT", seeds_.index);
  ASSERT_EQ(::symlink(linkedBackup.path().c_str(), (backups + "/" + cases[4].name).c_str()), 0);
  const auto in = [&](const char* name, const char* file) {
    return backups + "/" + name + "/" + file;
  };
  ASSERT_EQ(::mkfifo(in(cases[0].name, "BUN.DAT").c_str(), 0600), 0);
  writeFile(in(cases[0].name, "MATRIX.DAT"), seeds_.index);
  writeFile(in(cases[1].name, "BUN.DAT"), seeds_.sentences);
  ASSERT_EQ(::symlink((*memory_ / "MATRIX.DAT").c_str(), in(cases[1].name, "MATRIX.DAT").c_str()), 0);
  writeFile(in(cases[2].name, "BUN.DAT"), seeds_.sentences);
  writeFile(in(cases[3].name, "BUN.DAT"), seeds_.sentences + "x");
  writeFile(in(cases[3].name, "MATRIX.DAT"), seeds_.index);
  const std::vector<Listed> listed = listing();
  ASSERT_EQ(listed.size(), 5u);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].name, cases[i].name);
    EXPECT_EQ(listed[i].rest, cases[i].listed) << cases[i].why;
    const RunResult refused = tool({"restore", cases[i].name});
    EXPECT_EQ(refused.exitStatus, 2) << cases[i].why;
    EXPECT_EQ(refused.console, "kotoba-memory: cannot restore backups/" + std::string(cases[i].name) +
                                   ": it is incomplete, " + (cases[i].listed + 12) +
                                   "; nothing changed\n")
        << cases[i].why;
    EXPECT_FALSE(contains(refused.console, "TMP")) << cases[i].why;
    EXPECT_EQ(pair(), learned_) << cases[i].why;
  }

  // backups/ as a link to a folder, and as a file.
  removeBackups();
  ScratchFolder elsewhere("elsewhere");
  for (const bool link : {true, false}) {
    if (link) ASSERT_EQ(::symlink(elsewhere.path().c_str(), backups.c_str()), 0);
    else writeFile(backups, "not a folder");
    const std::string why = "backups: not a folder (a link or a file); move it away, and the "
                            "next replacement makes one";
    const RunResult import = tool({"import", seedsText});
    EXPECT_EQ(import.exitStatus, 2);
    EXPECT_EQ(import.console, "kotoba-memory: " + why + "; her memory is as it was\n");
    EXPECT_EQ(pair(), learned_);
    const RunResult listedOdd = tool({"backups"});
    EXPECT_EQ(listedOdd.exitStatus, 2);
    EXPECT_EQ(listedOdd.console, "kotoba-memory: " + why + "\n");
    const RunResult seeded = seeddict("y\n");
    EXPECT_EQ(seeded.exitStatus, 1);
    EXPECT_TRUE(contains(seeded.console + seeded.output, why)) << seeded.console;
    EXPECT_EQ(pair(), learned_);
    ASSERT_EQ(::unlink(backups.c_str()), 0);
  }
  struct stat attributes {};
  EXPECT_NE(::lstat((elsewhere.path() + "/.incomplete").c_str(), &attributes), 0);
}

} // namespace
} // namespace robustness
