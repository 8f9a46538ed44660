// The backups of the pair, on the real programs: seeddict's "y", an import and a restore
// each keep the pair they replace in backups/, byte for byte, and restoring that backup
// gives the pair back byte for byte; the last five are kept, the one restored among them.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/pair_bytes.h"
#include "tests/support/record_bytes.h"

namespace e2e {
namespace {

const std::string kSeeddictSuccess = "Making of a dictionary was successful\r\n";

using testkit::PairBytes;

// What a talk learns beyond the seeds, in bytes of our own.
PairBytes learnedPair(const PairBytes& seeds) {
  return {seeds.sentences + sentenceRecordBytes("ねこ が すき"),
          seeds.index + wordEntryBytes("ねこ", {9})};
}

class BackupTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(memory_.path().empty());
    ASSERT_FALSE(work_.path().empty());
    ASSERT_EQ(seedDictionary(memory_.path()), "");
    seeds_ = testkit::pairIn(memory_.path());
  }

  PairBytes pair() const { return testkit::pairIn(memory_.path()); }
  PairBytes backup(const std::string& name) const {
    return testkit::pairIn(memory_ / ("backups/" + name));
  }
  void putPair(const PairBytes& pair) const { testkit::putPairIn(memory_.path(), pair); }

  // A program through pipes with the clock frozen at `time` (UTC).
  testkit::RunResult run(std::vector<std::string> arguments, const std::string& time,
                         const std::string& input = "") const {
    Launch launch;
    launch.arguments = std::move(arguments);
    launch.workDirectory = memory_.path();
    // The frozen time decides the name of a backup: 2026-12-20 19:30:00 gives 20261220-193000, so
    // the tests can name backups in advance.
    launch.frozenTime = time;
    return runPiped(launch, input);
  }
  testkit::RunResult tool(std::vector<std::string> arguments, const std::string& time) const {
    // These go before the subcommand: {"backups"} becomes the tool's path, --memory, the folder,
    // then backups.
    arguments.insert(arguments.begin(), {KOTOBA_MEMORY_TOOL_PATH, "--memory", memory_.path()});
    return run(arguments, time);
  }
  testkit::RunResult seeddict(const std::string& time) const {
    // seeddict is given no folder and works in the current directory, which run sets to the memory
    // folder. The "y" answers its question about overwriting the existing pair.
    return run({KOTOBA_SEEDDICT_PATH}, time, "y\n");
  }

  ScratchFolder memory_;
  ScratchFolder work_;
  PairBytes seeds_;
};

// Each way of replacing the pair, from the learned pair: the pair it puts in place.
enum class Replacement { seeddict, import, restore, forget };
struct ReplacementCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  Replacement replacement;
};

class EachReplacement : public BackupTest, public ::testing::WithParamInterface<ReplacementCase> {};

TEST_P(EachReplacement, KeepsThePairItReplacesAndARestoreGivesItBack) {
  const PairBytes learned = learnedPair(seeds_);
  // The restore has a backup to restore, made first.
  const bool restoring = GetParam().replacement == Replacement::restore;
  const std::string kept = restoring ? "0002-20261220-193000" : "0001-20261220-193000";
  const std::string undo = restoring ? "0003-20261220-193100" : "0002-20261220-193100";
  const std::string exportFile = work_ / "seeds.txt";
  ASSERT_EQ(tool({"export", exportFile}, "2026-12-20 19:00:00").exitStatus, 0);
  if (GetParam().replacement == Replacement::restore) {
    // A backup made by an earlier replacement: the seeds, kept by seeddict's "y".
    putPair(seeds_);
    ASSERT_EQ(seeddict("2026-12-19 08:00:00").exitStatus, 0);
    ASSERT_EQ(backup("0001-20261219-080000"), seeds_);
  }
  putPair(learned);

  testkit::RunResult replaced;
  switch (GetParam().replacement) {
  case Replacement::seeddict:
    replaced = seeddict("2026-12-20 19:30:00");
    // The console's line ends, as the terminal driver would make them.
    EXPECT_EQ(replaced.console,
              utf8(u8"\r\nファイルが既に存在しています。\r\n上書きしますか？(y/n)>") + kSeeddictSuccess +
                  "seeddict: kept the memory it replaced in backups/" + kept + "\n");
    EXPECT_EQ(replaced.output, "");
    break;
  case Replacement::import:
    replaced = tool({"import", exportFile}, "2026-12-20 19:30:00");
    EXPECT_EQ(replaced.output, "imported 8 sentences and 61 word entries\n"
                               "kept the memory it replaced in backups/" + kept + "\n");
    break;
  case Replacement::forget: // the sentence learned, and the word learned from it alone
    replaced = tool({"forget", "9"}, "2026-12-20 19:30:00");
    EXPECT_EQ(replaced.output, "forgot these sentences:\n" + utf8(u8"      9  ねこ が すき\n") +
                                   "and these word entries, which had no other sentence:\n" +
                                   utf8(u8"  ねこ\t9\n") + "forgot 1 sentence and 1 word entry\n"
                                   "kept the memory it replaced in backups/" + kept + "\n");
    break;
  case Replacement::restore:
    replaced = tool({"restore", "0001-20261219-080000"}, "2026-12-20 19:30:00");
    EXPECT_EQ(replaced.output, "restored backups/0001-20261219-080000: 8 sentences and 61 word "
                               "entries\nkept the memory it replaced in backups/" + kept + "\n");
    break;
  }
  EXPECT_EQ(replaced.exitStatus, 0) << replaced.console;
  EXPECT_EQ(pair(), seeds_);
  EXPECT_EQ(backup(kept), learned);

  const testkit::RunResult restored = tool({"restore", kept}, "2026-12-20 19:31:00");
  EXPECT_EQ(restored.exitStatus, 0) << restored.console;
  EXPECT_EQ(restored.output, "restored backups/" + kept + ": 9 sentences and 62 word entries\n"
                             "kept the memory it replaced in backups/" + undo + "\n");
  EXPECT_EQ(pair(), learned);
  EXPECT_EQ(backup(undo), seeds_) << "the restore is undone by restoring this";
  EXPECT_EQ(backup(kept), learned) << "a restore leaves its backup as it was";
}

INSTANTIATE_TEST_SUITE_P(Replacements, EachReplacement,
                         ::testing::Values(ReplacementCase{"Seeddict", Replacement::seeddict},
                                           ReplacementCase{"Import", Replacement::import},
                                           ReplacementCase{"Restore", Replacement::restore},
                                           ReplacementCase{"Forget", Replacement::forget}),
                         [](const auto& test) { return std::string(test.param.name); });

// The expected output of the backups command. The counts are those of the seeds, so it suits only
// backups that hold the seed pair.
std::string listing(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "  8 sentences  61 word entries\n";
  return text;
}

// Replacements in one frozen second: 0001-20261220-193000, then 0002 and on.
TEST_F(BackupTest, TheSixthDropsTheOldestAndARestoredOldestStays) {
  const std::string time = "2026-12-20 19:30:00";
  const std::string stamp = "-20261220-193000";
  for (int run = 0; run < 6; ++run) ASSERT_EQ(seeddict(time).exitStatus, 0);
  const testkit::RunResult listed = tool({"backups"}, time);
  EXPECT_EQ(listed.exitStatus, 0);
  EXPECT_EQ(listed.output, listing({"0002" + stamp, "0003" + stamp, "0004" + stamp,
                                    "0005" + stamp, "0006" + stamp}));
  EXPECT_FALSE(fileExists(memory_ / ("backups/0001" + stamp + "/BUN.DAT")));

  const testkit::RunResult restored = tool({"restore", "0002" + stamp}, time);
  EXPECT_EQ(restored.exitStatus, 0) << restored.console;
  EXPECT_EQ(tool({"backups"}, time).output,
            listing({"0002" + stamp, "0004" + stamp, "0005" + stamp, "0006" + stamp,
                     "0007" + stamp}));
  EXPECT_EQ(pair(), seeds_);
}

// A folder of the backups is removed through its own handle: a link inside it is removed,
// never what it leads to, and a link in place of the folder is never entered.
TEST_F(BackupTest, RemovingABackupNeverReachesWhereALinkLeads) {
  const std::string time = "2026-12-20 19:30:00";
  const std::string stamp = "-20261220-193000";
  for (int run = 0; run < 5; ++run) ASSERT_EQ(seeddict(time).exitStatus, 0);
  writeFile(work_ / "kept.txt", "outside the memory");
  const std::string oldest = memory_ / ("backups/0001" + stamp);
  ASSERT_EQ(::unlink((oldest + "/BUN.DAT").c_str()), 0);
  ASSERT_EQ(::symlink((work_ / "kept.txt").c_str(), (oldest + "/BUN.DAT").c_str()), 0);
  ASSERT_EQ(::symlink(work_.path().c_str(), (oldest + "/elsewhere").c_str()), 0);
  const auto outside = folderTree(work_.path());
  // A folder left half made by a run cut short, as a link to a folder outside: refused.
  const std::string incomplete = memory_ / "backups/.incomplete";
  ASSERT_EQ(::symlink(work_.path().c_str(), incomplete.c_str()), 0);
  const testkit::RunResult refused = seeddict(time);
  EXPECT_EQ(refused.exitStatus, 1) << refused.console;
  EXPECT_NE(refused.console.find("backups/.incomplete: Not a directory"), std::string::npos)
      << refused.console;
  EXPECT_EQ(folderTree(work_.path()), outside);
  EXPECT_TRUE(fileExists(oldest + "/elsewhere"));

  ASSERT_EQ(::unlink(incomplete.c_str()), 0);
  const testkit::RunResult sixth = seeddict(time);
  EXPECT_EQ(sixth.exitStatus, 0) << sixth.console;
  EXPECT_FALSE(fileExists(oldest + "/elsewhere")) << "the oldest is pruned";
  EXPECT_EQ(folderTree(work_.path()), outside);
  EXPECT_EQ(readFile(work_ / "kept.txt"), "outside the memory");
  EXPECT_EQ(pair(), seeds_);
}

// Older versions' names first (a later second after -N of an earlier one, -10 after -9),
// then the sequence, whatever the time in the name.
TEST_F(BackupTest, TheListingIsInTheOrderMade) {
  for (const char* name : {"20261220-193001", "20261220-193000-10", "20261220-193000-9",
                           "20261220-193000", "not-a-backup", "0002-20200101-000000",
                           "0001-20301231-235959"}) {
    ASSERT_EQ(::mkdir((memory_ / "backups").c_str(), 0700) == 0 || errno == EEXIST, true);
    ASSERT_EQ(::mkdir((memory_ / ("backups/" + std::string(name))).c_str(), 0700), 0);
    writeFile(memory_ / ("backups/" + std::string(name) + "/BUN.DAT"), seeds_.sentences);
    writeFile(memory_ / ("backups/" + std::string(name) + "/MATRIX.DAT"), seeds_.index);
  }
  EXPECT_EQ(tool({"backups"}, "2026-12-20 19:40:00").output,
            listing({"20261220-193000", "20261220-193000-9", "20261220-193000-10",
                     "20261220-193001", "0001-20301231-235959", "0002-20200101-000000"}));
}

// A memory in use: memory_lock_e2e_test.cpp, restore's row.
TEST_F(BackupTest, RestoreRefusesWhatIsNoBackup) {
  ASSERT_EQ(seeddict("2026-12-20 19:30:00").exitStatus, 0);
  const PairBytes learned = learnedPair(seeds_);
  putPair(learned);
  for (const std::string name : {"../BUN.DAT", "0001-20261220-193000/..", "..", ".incomplete",
                                 "0001-20261220-193001", "0002-20261220-193000",
                                 "20261220-193000", "20261220-193000-1", ""}) {
    const testkit::RunResult refused = tool({"restore", name}, "2026-12-20 19:31:00");
    EXPECT_EQ(refused.exitStatus, 2) << name;
    EXPECT_NE(refused.console.find("nothing changed"), std::string::npos) << refused.console;
    EXPECT_EQ(pair(), learned) << name;
  }
  EXPECT_EQ(tool({"restore"}, "2026-12-20 19:31:00").exitStatus, 2);
  EXPECT_EQ(tool({"backups"}, "2026-12-20 19:31:00").output, listing({"0001-20261220-193000"}));
}

} // namespace
} // namespace e2e
