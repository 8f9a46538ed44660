// The backup of a replaced pair on the in-memory file system (learning/pair_backup.h): its
// names and their order, what is left in backups/ after each way a replacement ends, the
// one listing of backups/ per replacement, and the pruning that goes on past a backup it
// cannot remove.

#include "learning/pair_backup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "learning/learning_files.h"
#include "learning/pair_replacement.h"
#include "learning/record_formats.h"
#include "seeddict/seed_dictionary.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_console.h"

namespace {

struct NameCase {
  const char* name;
  bool isBackup;
};

TEST(PairBackup, NamesAreASequenceAndTheTimeOrAnOlderVersionsTime) {
  const NameCase cases[] = {
      {"0001-20261220-193000", true},      {"0042-20261229-120000", true},
      {"12345-20261229-120000", true},     {"999999999-20261229-120000", true},
      {"0000-20261220-193000", false},     {"001-20261220-193000", false},
      {"00042-20261229-120000", false},    {"1000000000-20261229-120000", false},
      {"0042-20261229-120000-2", false},   {"0042-2026122-1200000", false},
      {"0042-20261229-12000", false},      {"0042--20261229-120000", false},
      {"20261220-193000", true},           {"20261220-193000-2", true},
      {"20261220-193000-99999", true},     {"20261220-193000-1", false},
      {"20261220-193000-02", false},       {"20261220-193000-100000", false},
      {"20261220-193000-", false},         {"20261220193000", false},
      {"2026122-1930000", false},          {"20261220-19300", false},
      {".incomplete", false},              {"..", false},
      {"20261220-193000/..", false},       {"", false},
      {"20261220-19300a", false},          {"0042-20261229-120000/..", false},
  };
  for (const NameCase& c : cases) EXPECT_EQ(isBackupName(c.name), c.isBackup) << c.name;
}

void putBackup(MemoryFileSystem& fs, const std::string& name, const std::string& sentences = "") {
  fs.folders.insert("backups");
  fs.folders.insert("backups/" + name);
  fs.files["backups/" + name + "/BUN.DAT"] = sentences;
  fs.files["backups/" + name + "/MATRIX.DAT"] = "";
}

// The order of making is the sequence; an older version's names come first, by their time.
TEST(PairBackup, TheListingIsInTheOrderMade) {
  MemoryFileSystem fs;
  for (const char* name : {"0010-20200101-000000", "0002-20301231-235959", "20261220-193001",
                           "20261220-193000-10", "0009-20261220-193000", "20261220-193000-9",
                           "not-a-backup", ".incomplete", "20261220-193000", "10000-19990101-000000"}) {
    putBackup(fs, name);
  }
  BackupList list;
  ASSERT_EQ(listBackupFolder(fs, list), 0);
  std::vector<std::string> names;
  for (int i = 0; i < list.count; ++i) names.push_back(list.entries[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"20261220-193000", "20261220-193000-9",
                                             "20261220-193000-10", "20261220-193001",
                                             "0002-20301231-235959", "0009-20261220-193000",
                                             "0010-20200101-000000", "10000-19990101-000000"}));
  EXPECT_EQ(list.highest, 10000);
  EXPECT_EQ(list.older, 0);
}

// A clock stepped back, or another time zone: the backup made last is still the newest,
// and the pruning keeps it.
TEST(PairBackup, AClockSteppedBackKeepsTheOrderMade) {
  MemoryFileSystem fs;
  FixedClock clock;
  fs.files["BUN.DAT"] = "";
  fs.files["MATRIX.DAT"] = "";
  putBackup(fs, "20261231-235959"); // an older version's, later by its time
  for (int run = 0; run < 6; ++run) {
    clock.local.day = 20 - run; // a day back each time
    ScriptedConsole console("y\n");
    ASSERT_EQ(makeDictionary(fs, console, clock), 0) << console.text;
  }
  BackupList list;
  ASSERT_EQ(listBackupFolder(fs, list), 0);
  std::vector<std::string> names;
  for (int i = 0; i < list.count; ++i) names.push_back(list.entries[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"0002-20261219-193000", "0003-20261218-193000",
                                             "0004-20261217-193000", "0005-20261216-193000",
                                             "0006-20261215-193000"}));
}

// seeddict's "y" over an old pair, with a fault planned, then a start: what backups/ holds.
struct EndingCase {
  const char* name;
  const char* faults;
  bool oldPair;    // MATRIX.DAT, renamed first, is the old one
  bool backupLeft; // a backup under its name holds the old pair
};

class ReplacementEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ReplacementEndings, LeaveABackupOnlyOfAPairThatWasReplaced) {
  const EndingCase& c = GetParam();
  MemoryFileSystem fs;
  FixedClock clock;
  // Whole records: the start that follows cuts a torn tail.
  const std::string oldSentences(kSentenceRecordSize, 's');
  const std::string oldIndex(kWordEntrySize, 'm');
  fs.files["BUN.DAT"] = oldSentences;
  fs.files["MATRIX.DAT"] = oldIndex;
  // A backup that a crash left half made.
  fs.folders = {"backups", "backups/.incomplete"};
  fs.files["backups/.incomplete/BUN.DAT"] = "half";
  fs.planFaults(c.faults);
  ScriptedConsole console("y\n");
  makeDictionary(fs, console, clock);
  fs.planFaults("");
  ScriptedConsole talk;
  LearningFiles files;
  ASSERT_EQ(openLearningFiles(fs, talk, files), 0) << talk.text;
  fs.close(files.sentenceFile);
  fs.close(files.indexFile);
  fs.close(files.folder);
  EXPECT_EQ(fs.files["MATRIX.DAT"] == oldIndex, c.oldPair) << console.text;
  EXPECT_EQ(fs.folders.count("backups/.incomplete"), 0u);
  EXPECT_EQ(fs.exists("backups/.incomplete/BUN.DAT"), false);
  std::vector<std::string> named;
  for (const std::string& folder : fs.folders) {
    if (folder.starts_with("backups/0001-")) named.push_back(folder);
  }
  ASSERT_EQ(named.size(), c.backupLeft ? 1u : 0u);
  if (c.backupLeft) {
    EXPECT_EQ(fs.files[named[0] + "/BUN.DAT"], oldSentences);
    EXPECT_EQ(fs.files[named[0] + "/MATRIX.DAT"], oldIndex);
  }
  EXPECT_EQ(fs.openHandleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ReplacementEndings,
    ::testing::Values(EndingCase{"Replaced", "", false, true},
                      EndingCase{"ReplacedByCopies", "link:1:eio,link:2:eio", false, true},
                      // The backup cannot be made: nothing is replaced.
                      EndingCase{"NoFolder", "mkdir:1:eio", true, false},
                      EndingCase{"CopyOnAFullDisk", "link:1:eio,pwrite:1:enospc", true, false},
                      // The replacement fails before its marker: the old pair stays, and
                      // a backup of it would share its files.
                      EndingCase{"WriteFails", "pwrite:1:enospc", true, false},
                      // Decided, completed by the next start, which names the backup.
                      EndingCase{"NoRename", "renamedir:1:eio", false, true},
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

std::size_t listingsOfBackups(const MemoryFileSystem& fs) {
  std::size_t count = 0;
  for (const std::string& name : fs.listings) count += name == "backups";
  return count;
}

// However many backups there are, a replacement lists backups/ once, and a start none.
TEST(PairBackup, AReplacementListsTheBackupsOnce) {
  for (const int backups : {0, 1, 5, 40}) {
    MemoryFileSystem fs;
    FixedClock clock;
    fs.files["BUN.DAT"] = "";
    fs.files["MATRIX.DAT"] = "";
    for (int i = 1; i <= backups; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%04d-20261220-120000", i);
      putBackup(fs, name);
    }
    ScriptedConsole console("y\n");
    ASSERT_EQ(makeDictionary(fs, console, clock), 0) << console.text;
    EXPECT_EQ(listingsOfBackups(fs), backups > 0 ? 1u : 0u) << backups << " backups";
    char made[40];
    std::snprintf(made, sizeof made, "backups/%04d-20261220-193000", backups + 1);
    EXPECT_EQ(fs.folders.count(made), 1u) << made;
    std::size_t left = 0;
    for (const std::string& folder : fs.folders) left += folder.starts_with("backups/");
    EXPECT_EQ(left, std::min<std::size_t>(backups + 1, kBackupsKept));

    fs.listings.clear();
    ScriptedConsole talk;
    LearningFiles files;
    ASSERT_EQ(openLearningFiles(fs, talk, files), 0);
    EXPECT_EQ(listingsOfBackups(fs), 0u);
  }
}

// The oldest cannot be removed: it is said, and the next oldest goes instead; an
// incomplete backup is not one of the five.
TEST(PairBackup, PruningGoesPastABackupItCannotRemove) {
  MemoryFileSystem fs;
  FixedClock clock;
  fs.files["BUN.DAT"] = "";
  fs.files["MATRIX.DAT"] = "";
  for (const char* name : {"0001-20261220-120000", "0002-20261220-120000", "0003-20261220-120000",
                           "0004-20261220-120000", "0005-20261220-120000", "0006-20261220-120000",
                           "0007-20261220-120000", "0008-20261220-120000"}) {
    putBackup(fs, name);
  }
  fs.files.erase("backups/0005-20261220-120000/MATRIX.DAT"); // incomplete, kept uncounted
  // A folder inside the oldest: removing it fails, as unlink fails on a folder.
  fs.folders.insert("backups/0001-20261220-120000/stuck");
  std::vector<std::string> warnings;
  static std::vector<std::string>* said = nullptr;
  said = &warnings;
  ScriptedConsole console("y\n");
  ASSERT_EQ(makeDictionary(fs, console, clock, [](const char* line) { said->push_back(line); }), 0);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "cannot remove backups/0001-20261220-120000: Is a directory",
                          "kept the memory it replaced in backups/0009-20261220-193000"}));
  std::vector<std::string> left;
  for (const std::string& folder : fs.folders) {
    if (folder.starts_with("backups/") && folder.find('/', 8) == std::string::npos) {
      left.push_back(folder.substr(8));
    }
  }
  EXPECT_EQ(left, (std::vector<std::string>{"0001-20261220-120000", "0004-20261220-120000",
                                            "0005-20261220-120000", "0006-20261220-120000",
                                            "0007-20261220-120000", "0008-20261220-120000",
                                            "0009-20261220-193000"}));
}

// A pair kept through a symbolic link is refused before anything is made.
TEST(PairBackup, ALinkedPairIsRefusedAndNothingIsMade) {
  for (const char* linked : {"BUN.DAT", "MATRIX.DAT"}) {
    MemoryFileSystem fs;
    FixedClock clock;
    fs.files["BUN.DAT"] = "old";
    fs.files["MATRIX.DAT"] = "old";
    fs.symbolicLinks[linked] = "/elsewhere/store/FILE";
    ScriptedConsole console("y\n");
    EXPECT_EQ(makeDictionary(fs, console, clock), 1);
    EXPECT_NE(console.text.find(std::string("FILE open error\n") + linked +
                                " is a link to /elsewhere/store/FILE: a replacement would turn it "
                                "into a file; replace the files there, or remove the link\n"),
              std::string::npos)
        << console.text;
    EXPECT_TRUE(fs.folders.empty());
    EXPECT_EQ(fs.files.size(), 2u);
    EXPECT_EQ(fs.files["BUN.DAT"], "old");
  }
}

} // namespace
