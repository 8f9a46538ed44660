// The backup of a replaced pair on the in-memory file system (learning/pair_backup.h): its
// names, and what is left in backups/ after each way a replacement ends.

#include "learning/pair_backup.h"

#include <gtest/gtest.h>

#include <string>

#include "seeddict/seed_dictionary.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_console.h"

namespace {

struct NameCase {
  const char* name;
  bool isBackup;
};

TEST(PairBackup, NamesAreTheTimeAndAnNFromTwo) {
  const NameCase cases[] = {
      {"20261220-193000", true},     {"20261220-193000-2", true},   {"20261220-193000-99999", true},
      {"20261220-193000-1", false},  {"20261220-193000-02", false}, {"20261220-193000-100000", false},
      {"20261220-193000-", false},   {"20261220193000", false},     {"2026122-1930000", false},
      {"20261220-19300", false},     {".incomplete", false},        {"..", false},
      {"20261220-193000/..", false}, {"", false},                   {"20261220-19300a", false},
  };
  for (const NameCase& c : cases) EXPECT_EQ(isBackupName(c.name), c.isBackup) << c.name;
}

// seeddict's "y" over an old pair, with a fault planned: what backups/ holds afterwards.
struct EndingCase {
  const char* name;
  const char* faults;
  bool oldPair;    // MATRIX.DAT, renamed first, is the old one
  bool backupLeft; // backups/20261220-193000 holds the old pair
};

class ReplacementEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ReplacementEndings, LeaveABackupOnlyOfAPairThatWasReplaced) {
  const EndingCase& c = GetParam();
  MemoryFileSystem fs;
  FixedClock clock;
  fs.files["BUN.DAT"] = "old sentences";
  fs.files["MATRIX.DAT"] = "old index";
  // A backup that a crash left half made.
  fs.folders = {"backups", "backups/.incomplete"};
  fs.files["backups/.incomplete/BUN.DAT"] = "half";
  fs.planFaults(c.faults);
  ScriptedConsole console("y\n");
  makeDictionary(fs, console, clock);
  EXPECT_EQ(fs.files["MATRIX.DAT"] == "old index", c.oldPair) << console.text;
  EXPECT_EQ(fs.folders.count("backups/.incomplete"), 0u);
  EXPECT_EQ(fs.exists("backups/.incomplete/BUN.DAT"), false);
  EXPECT_EQ(fs.folders.count("backups/20261220-193000"), c.backupLeft ? 1u : 0u);
  if (c.backupLeft) {
    EXPECT_EQ(fs.files["backups/20261220-193000/BUN.DAT"], "old sentences");
    EXPECT_EQ(fs.files["backups/20261220-193000/MATRIX.DAT"], "old index");
  }
  EXPECT_EQ(fs.openHandleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ReplacementEndings,
    ::testing::Values(EndingCase{"Replaced", "", false, true},
                      EndingCase{"ReplacedByCopies", "link:1:eio,link:2:eio", false, true},
                      // The backup cannot be made: nothing is replaced.
                      EndingCase{"NoFolder", "mkdir:1:eio", true, false},
                      EndingCase{"NoRename", "renamedir:1:eio", true, false},
                      EndingCase{"CopyOnAFullDisk", "link:1:eio,pwrite:1:enospc", true, false},
                      // The replacement fails before its marker: the old pair stays, and
                      // a backup of it would share its files.
                      EndingCase{"WriteFails", "pwrite:1:enospc", true, false},
                      // Decided, completed by the next start: the backup stays.
                      EndingCase{"SecondRenameFails", "rename:2:eio", false, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PairBackup, NothingToKeepIsNoBackup) {
  MemoryFileSystem fs;
  FixedClock clock;
  ScriptedConsole console;
  EXPECT_EQ(makeDictionary(fs, console, clock), 0);
  EXPECT_TRUE(fs.folders.empty());
  EXPECT_EQ(fs.files.size(), 2u);
}

} // namespace
