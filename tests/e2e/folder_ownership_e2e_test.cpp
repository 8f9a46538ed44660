// The memory folder must be the user's own: the real talk, seeddict and kotoba-memory
// import, run as a second user (setpriv) in folders that another user can write or owns,
// where BUN.DAT is a link that the other user planted to a file of the runner's. The
// programs refuse the folder and the runner's file stays byte for byte; folders of the
// runner's own (0700, or 0770 with a user-private group) stay usable, links and all.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"
#include "tests/support/startup_messages.h"

namespace e2e {
namespace {

constexpr uid_t kSecondUser = 65534; // nobody, where it exists

enum class Runner { secondUser, root };

struct OwnerCase {
  const char* name;
  uid_t folderOwner;      // kSecondUser or 0
  bool ownersPrimaryGroup; // the folder's group: the owner's primary group; root's otherwise
  mode_t mode;
  Runner runner;
  const char* refusal;    // the reason talk gives; nullptr: the folder is accepted
};

void PrintTo(const OwnerCase& test, std::ostream* out) { *out << test.name; }

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

class FolderOwnership : public ::testing::TestWithParam<OwnerCase> {
protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "running the programs as a second user needs root";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    const struct passwd* user = ::getpwuid(kSecondUser);
    if (user == nullptr) GTEST_SKIP() << "no user " << kSecondUser << " to run the programs as";
    group_ = user->pw_gid;
    const struct group* entry = ::getgrgid(group_);
    privateGroup_ = entry != nullptr && entry->gr_mem != nullptr && entry->gr_mem[0] == nullptr;

    ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
    memory_ = realPath(root_.path()) + "/memory";
    outside_ = root_.path() + "/outside";
    ASSERT_EQ(::mkdir(memory_.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(outside_.c_str(), 0755), 0);
    // An export of a fresh memory, for import to read.
    ASSERT_EQ(seedDictionary(seeded_.path()), "");
    installExclusionFile(seeded_.path());
    ASSERT_EQ(runCommand({KOTOBA_MEMORY_TOOL_PATH, "--memory", seeded_.path(), "export",
                          outside_ + "/export.txt"},
                         seeded_.path())
                  .status,
              0);
    ASSERT_EQ(::chmod((outside_ + "/export.txt").c_str(), 0644), 0);
  }

  uid_t runnerId(Runner runner) const { return runner == Runner::root ? 0 : kSecondUser; }

  // A file of `owner`'s, mode 0600.
  void writeOwned(const std::string& path, const std::string& bytes, uid_t owner) {
    writeFile(path, bytes);
    ASSERT_EQ(::chown(path.c_str(), owner, owner == 0 ? 0 : group_), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  }

  // The program with its arguments, in the memory folder, as `runner`.
  testkit::RunResult run(Runner runner, std::vector<std::string> arguments,
                         const std::string& input = "") {
    if (runner == Runner::secondUser) {
      arguments.insert(arguments.begin(),
                       {"/usr/bin/setpriv", "--reuid=" + std::to_string(kSecondUser),
                        "--regid=" + std::to_string(group_), "--clear-groups"});
    }
    testkit::RunOptions options;
    options.directory = memory_;
    options.input = input;
    options.environment = programEnvironment(talkLaunch(memory_));
    options.timeoutSeconds = 10;
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    return testkit::runProgram(arguments[0], rest, options);
  }

  testkit::RunResult import(Runner runner) {
    return run(runner, {KOTOBA_MEMORY_TOOL_PATH, "--memory", memory_, "import",
                        outside_ + "/export.txt"});
  }

  void shapeFolder(const OwnerCase& c) {
    const gid_t group = c.ownersPrimaryGroup ? (c.folderOwner == 0 ? 0 : group_) : 0;
    ASSERT_EQ(::chown(memory_.c_str(), c.folderOwner, group), 0);
    ASSERT_EQ(::chmod(memory_.c_str(), c.mode), 0);
  }

  ScratchFolder root_{"owner"};
  ScratchFolder seeded_{"seeded"};
  std::string memory_;
  std::string outside_;
  gid_t group_ = 0;
  bool privateGroup_ = false;
};

// The other user's trap: BUN.DAT a link to the runner's notes (not a whole number of
// records, so a start-up cut would shorten them), beside an index the runner may write.
class RefusedFolder : public FolderOwnership {};
class AcceptedFolder : public FolderOwnership {};

TEST_P(RefusedFolder, TheProgramsThatWriteRefuseIt) {
  const OwnerCase& c = GetParam();
  const uid_t runner = runnerId(c.runner);
  const std::string notes = outside_ + "/notes.txt";
  const std::string notesBytes = "the runner's own notes, not a memory at all: 100 bytes long, "
                                 "so that a cut would show........\n";
  writeOwned(notes, notesBytes, runner);
  writeOwned(memory_ + "/JYOGAI.TNG", readFile(seeded_ / "JYOGAI.TNG"), runner);
  ASSERT_EQ(::chmod((memory_ + "/JYOGAI.TNG").c_str(), 0644), 0);
  writeOwned(memory_ + "/MATRIX.DAT", readFile(seeded_ / "MATRIX.DAT"), runner);
  ASSERT_EQ(::symlink(notes.c_str(), (memory_ + "/BUN.DAT").c_str()), 0);
  const std::string backup = memory_ + "/backups/20260101-000000";
  ASSERT_EQ(::mkdir((memory_ + "/backups").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(backup.c_str(), 0700), 0);
  writeOwned(backup + "/BUN.DAT", readFile(seeded_ / "BUN.DAT"), runner);
  writeOwned(backup + "/MATRIX.DAT", readFile(seeded_ / "MATRIX.DAT"), runner);
  ASSERT_EQ(::chown((memory_ + "/backups").c_str(), runner, 0), 0);
  ASSERT_EQ(::chown(backup.c_str(), runner, 0), 0);
  shapeFolder(c);
  const auto tree = folderTree(memory_);
  const std::string line = memory_ + ": " + c.refusal + " - ";

  const testkit::RunResult talk = run(c.runner, {KOTOBA_TALK_PATH});
  EXPECT_EQ(talk.exitStatus, 255) << talk.console;
  EXPECT_EQ(talk.console.rfind(utf8(kSentencesUnopened.utf8) + "\n" + line, 0), 0u)
      << talk.console;
  const std::string fix = c.folderOwner == runner ? "chmod go-w " + memory_ : "a folder of your own";
  EXPECT_NE(talk.console.find(fix), std::string::npos) << talk.console;

  const testkit::RunResult seeddict = run(c.runner, {KOTOBA_SEEDDICT_PATH}, "y\n");
  EXPECT_EQ(seeddict.exitStatus, 1) << seeddict.console;
  EXPECT_EQ(seeddict.console.rfind("FILE open error\r\n" + line, 0), 0u) << seeddict.console;

  const testkit::RunResult imported = import(c.runner);
  EXPECT_EQ(imported.exitStatus, 2) << imported.console;
  EXPECT_EQ(imported.console.rfind("kotoba-memory: " + line, 0), 0u) << imported.console;

  const testkit::RunResult restored =
      run(c.runner, {KOTOBA_MEMORY_TOOL_PATH, "--memory", memory_, "restore", "20260101-000000"});
  EXPECT_EQ(restored.exitStatus, 2) << restored.console;
  EXPECT_EQ(restored.console.rfind("kotoba-memory: " + line, 0), 0u) << restored.console;

  EXPECT_EQ(readFile(notes), notesBytes);
  EXPECT_EQ(folderTree(memory_), tree);
}

// A folder of the runner's own: seeded, talked in, imported into; and with BUN.DAT a link
// to a file of the runner's elsewhere, talked in again.
TEST_P(AcceptedFolder, StaysUsable) {
  const OwnerCase& c = GetParam();
  if ((c.mode & S_IWGRP) != 0 && !privateGroup_) {
    GTEST_SKIP() << "the second user's primary group lists members: no user-private group";
  }
  writeOwned(memory_ + "/JYOGAI.TNG", readFile(seeded_ / "JYOGAI.TNG"), kSecondUser);
  shapeFolder(c);
  const testkit::RunResult seeddict = run(c.runner, {KOTOBA_SEEDDICT_PATH}, "y\n");
  EXPECT_EQ(seeddict.exitStatus, 0) << seeddict.console;
  const testkit::RunResult talk = run(c.runner, {KOTOBA_TALK_PATH});
  EXPECT_EQ(talk.exitStatus, 0) << talk.console;
  const testkit::RunResult imported = import(c.runner);
  EXPECT_EQ(imported.exitStatus, 0) << imported.console;

  const std::string elsewhere = outside_ + "/BUN.DAT";
  ASSERT_EQ(::rename((memory_ + "/BUN.DAT").c_str(), elsewhere.c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), (memory_ + "/BUN.DAT").c_str()), 0);
  const testkit::RunResult linked = run(c.runner, {KOTOBA_TALK_PATH});
  EXPECT_EQ(linked.exitStatus, 0) << linked.console;
}

const auto caseName = [](const auto& test) { return std::string(test.param.name); };

INSTANTIATE_TEST_SUITE_P(
    Folders, RefusedFolder,
    ::testing::Values(
        OwnerCase{"SharedFolderOfRoot", 0, true, 0777, Runner::secondUser,
                  "owned by another user"},
        OwnerCase{"OwnFolderWritableByOthers", kSecondUser, true, 0777, Runner::secondUser,
                  "writable by other users"},
        OwnerCase{"GroupNotTheOwnersOwn", kSecondUser, false, 0770, Runner::secondUser,
                  "writable by a group that is not its owner's alone"},
        OwnerCase{"RootInAnotherUsersFolder", kSecondUser, true, 0700, Runner::root,
                  "owned by another user"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Folders, AcceptedFolder,
    ::testing::Values(
        OwnerCase{"OnlyTheOwnersFolder", kSecondUser, true, 0700, Runner::secondUser, nullptr},
        OwnerCase{"UserPrivateGroup", kSecondUser, true, 0770, Runner::secondUser, nullptr}),
    caseName);

} // namespace
} // namespace e2e
