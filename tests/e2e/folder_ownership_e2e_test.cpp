// The memory folder must be the user's own: the real talk, seeddict and kotoba-memory
// import, restore, forget and init, run as a second user (setpriv) in folders that another user
// can write (by the mode bits, a group that others share, or an ACL entry) or owns, where
// BUN.DAT is a link that the other user planted to a file of the runner's. The programs
// refuse the folder and the runner's file stays byte for byte; folders of the runner's
// own (0700, 0770 with a user-private group, an ACL that grants nobody else a write)
// stay usable, links and all.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/acl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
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
  const char* fix = "";   // what the fix says ("@" stands for the folder)
};

void PrintTo(const OwnerCase& test, std::ostream* out) { *out << test.name; }

// A group that holds its user alone, as the programs prove it: the user's primary group, of
// the user's name, no member but the user, nobody else's primary group.
bool holdsOnlyItsUser(const struct passwd& user) {
  const std::string name = user.pw_name;
  const uid_t uid = user.pw_uid;
  const gid_t gid = user.pw_gid;
  const struct group* entry = ::getgrgid(gid);
  if (entry == nullptr || entry->gr_name != name) return false;
  for (char* const* member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (*member != name) return false;
  }
  bool alone = true;
  ::setpwent();
  while (const struct passwd* account = ::getpwent()) {
    if (account->pw_gid == gid && account->pw_uid != uid) alone = false;
  }
  ::endpwent();
  return alone;
}

// An account other than root whose group holds it alone, or -1.
long accountWithPrivateGroup() {
  std::vector<uid_t> users;
  ::setpwent();
  while (const struct passwd* account = ::getpwent()) {
    if (account->pw_uid != 0) users.push_back(account->pw_uid);
  }
  ::endpwent();
  for (const uid_t uid : users) {
    const struct passwd* user = ::getpwuid(uid);
    if (user != nullptr && holdsOnlyItsUser(*user)) return uid;
  }
  return -1;
}

using testkit::realPath;

class FolderOwnership : public ::testing::TestWithParam<OwnerCase> {
protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "running the programs as a second user needs root";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    // A folder that its group may write is accepted only with a group of one user: the
    // second user is then one that has such a group.
    if (GetParam().refusal == nullptr && (GetParam().mode & S_IWGRP) != 0) {
      const long alone = accountWithPrivateGroup();
      if (alone < 0) GTEST_SKIP() << "no account here has a group of its own alone (a user-private group)";
      second_ = static_cast<uid_t>(alone);
    }
    const struct passwd* user = ::getpwuid(second_);
    if (user == nullptr) GTEST_SKIP() << "no user " << second_ << " to run the programs as";
    group_ = user->pw_gid;
    privateGroup_ = holdsOnlyItsUser(*user);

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

  uid_t runnerId(Runner runner) const { return runner == Runner::root ? 0 : second_; }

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
                       {"/usr/bin/setpriv", "--reuid=" + std::to_string(second_),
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
    ASSERT_EQ(::chown(memory_.c_str(), c.folderOwner == 0 ? 0 : second_, group), 0);
    ASSERT_EQ(::chmod(memory_.c_str(), c.mode), 0);
  }

  ScratchFolder root_{"owner"};
  ScratchFolder seeded_{"seeded"};
  std::string memory_;
  std::string outside_;
  uid_t second_ = kSecondUser;
  gid_t group_ = 0;
  bool privateGroup_ = false;
};

// The other user's trap: BUN.DAT a link to the runner's notes (not a whole number of
// records, so a start-up cut would shorten them), beside an index the runner may write.
class RefusedFolder : public FolderOwnership {};
class AcceptedFolder : public FolderOwnership {};

TEST_P(RefusedFolder, TheProgramsThatWriteRefuseIt) {
  const OwnerCase& c = GetParam();
  if (c.folderOwner != 0 && c.ownersPrimaryGroup && (c.mode & S_IWGRP) != 0 && privateGroup_) {
    GTEST_SKIP() << "the second user's primary group holds it alone here";
  }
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
  std::string fix = c.fix;
  if (const size_t at = fix.find('@'); at != std::string::npos) fix.replace(at, 1, memory_);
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

  const testkit::RunResult forgot =
      run(c.runner, {KOTOBA_MEMORY_TOOL_PATH, "--memory", memory_, "forget", "1"});
  EXPECT_EQ(forgot.exitStatus, 2) << forgot.console;
  EXPECT_EQ(forgot.console.rfind("kotoba-memory: " + line, 0), 0u) << forgot.console;

  const testkit::RunResult initialized =
      run(c.runner, {KOTOBA_MEMORY_TOOL_PATH, "--memory", memory_, "init", "--exclusions",
                     outside_ + "/export.txt"});
  EXPECT_EQ(initialized.exitStatus, 2) << initialized.console;
  EXPECT_EQ(initialized.console.rfind("kotoba-memory: " + line, 0), 0u) << initialized.console;
  EXPECT_NE(initialized.console.find(fix), std::string::npos) << initialized.console;
  EXPECT_EQ(initialized.console.find('\n'), initialized.console.size() - 1); // one line

  EXPECT_EQ(readFile(notes), notesBytes);
  EXPECT_EQ(folderTree(memory_), tree);
}

// A folder of the runner's own: seeded, talked in, imported into; and with BUN.DAT a link
// to a file of the runner's elsewhere, talked in again.
TEST_P(AcceptedFolder, StaysUsable) {
  const OwnerCase& c = GetParam();
  writeOwned(memory_ + "/JYOGAI.TNG", readFile(seeded_ / "JYOGAI.TNG"), second_);
  shapeFolder(c);
  const testkit::RunResult seeddict = run(c.runner, {KOTOBA_SEEDDICT_PATH}, "y\n");
  EXPECT_EQ(seeddict.exitStatus, 0) << seeddict.console;
  const testkit::RunResult talk = run(c.runner, {KOTOBA_TALK_PATH});
  EXPECT_EQ(talk.exitStatus, 0) << talk.console;
  const testkit::RunResult imported = import(c.runner);
  EXPECT_EQ(imported.exitStatus, 0) << imported.console;

  // An export into a folder that its user may write but not read: it takes the export,
  // which says that the folder could not be synced.
  const std::string writeOnly = outside_ + "/write-only";
  ASSERT_EQ(::mkdir(writeOnly.c_str(), 0300), 0);
  ASSERT_EQ(::chown(writeOnly.c_str(), second_, group_), 0);
  const testkit::RunResult exported =
      run(c.runner, {KOTOBA_MEMORY_TOOL_PATH, "--memory", memory_, "export", writeOnly + "/x.txt"});
  EXPECT_EQ(exported.exitStatus, 2);
  EXPECT_NE(exported.console.find("x.txt, but its folder could not be synced: Permission denied"),
            std::string::npos)
      << exported.console;
  EXPECT_TRUE(fileExists(writeOnly + "/x.txt"));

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
                  "owned by another user", "a folder of your own"},
        OwnerCase{"OwnFolderWritableByOthers", kSecondUser, true, 0777, Runner::secondUser,
                  "writable by other users", "chmod go-w @"},
        OwnerCase{"GroupNotTheOwnersOwn", kSecondUser, false, 0770, Runner::secondUser,
                  "writable by a group that is not its owner's alone", "(chmod g-w @)"},
        // nobody's nogroup: not of its name, and the primary group of other accounts too.
        OwnerCase{"PrimaryGroupOfOtherAccounts", kSecondUser, true, 0770, Runner::secondUser,
                  "writable by a group that is not its owner's alone", "(chmod g-w @)"},
        OwnerCase{"RootInAnotherUsersFolder", kSecondUser, true, 0700, Runner::root,
                  "owned by another user", "a folder of your own"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Folders, AcceptedFolder,
    ::testing::Values(
        OwnerCase{"OnlyTheOwnersFolder", kSecondUser, true, 0700, Runner::secondUser, nullptr},
        OwnerCase{"UserPrivateGroup", kSecondUser, true, 0770, Runner::secondUser, nullptr}),
    caseName);

// ---- a group of one's own, proved from the accounts ------------------------------------

struct GroupCase {
  const char* name;
  const char* passwd; // the accounts besides root's: mio is 4242, with group 4242
  const char* group;  // the groups besides root's
  bool accepted;
};
void PrintTo(const GroupCase& test, std::ostream* out) { *out << test.name; }

class PrivateGroup : public ::testing::TestWithParam<GroupCase> {};

// A 0770 folder of mio's, group 4242, judged against accounts of the test's own (bound
// over /etc/passwd and /etc/group in a mount namespace of its own): accepted only when the
// group is mio's private group, of mio's name, with no member but mio, and no other
// account's primary group.
TEST_P(PrivateGroup, AGroupWritableFolderIsAcceptedOnlyWhenTheGroupIsTheUsersAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace and a second user need root";
  if (::access("/usr/bin/unshare", X_OK) != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "unshare or setpriv is not installed";
  }
  ScratchFolder root{"group"};
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  const std::string folder = realPath(root.path()) + "/memory";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
  writeFile(root / "passwd", std::string("root:x:0:0:root:/root:/bin/sh\n") + GetParam().passwd);
  writeFile(root / "group", std::string("root:x:0:\n") + GetParam().group);
  const std::string list = std::string(KOTOBA_SOURCE_DIR) + "/data/JYOGAI.TNG";
  const std::string script =
      "mount --bind \"$1\"/passwd /etc/passwd && mount --bind \"$1\"/group /etc/group && "
      "exec setpriv --reuid=4242 --regid=4242 --clear-groups \"$2\" --memory \"$3\" init --exclusions \"$4\"";
  const CommandResult run = runCommand({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh", root.path(),
                                        KOTOBA_MEMORY_TOOL_PATH, folder, list},
                                       root.path(), {"PATH=/usr/bin:/bin:/usr/sbin:/sbin"});
  if (GetParam().accepted) {
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "made a fresh memory in " + folder + "\n");
    return;
  }
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_EQ(run.errors, "kotoba-memory: " + folder + ": writable by a group that is not its owner's alone - "
                        "make it writable by you alone (chmod g-w " + folder + "); nothing created\n");
  EXPECT_EQ(folderTree(folder).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PrivateGroup,
    ::testing::Values(
        GroupCase{"UserPrivateGroup", "mio:x:4242:4242::/:/bin/sh\n", "mio:x:4242:\n", true},
        GroupCase{"ListsOnlyTheUser", "mio:x:4242:4242::/:/bin/sh\n", "mio:x:4242:mio\n", true},
        GroupCase{"ListsAnotherMember", "mio:x:4242:4242::/:/bin/sh\n", "mio:x:4242:mio,ren\n", false},
        GroupCase{"AnotherAccountsPrimaryGroup",
                  "mio:x:4242:4242::/:/bin/sh\nren:x:4243:4242::/:/bin/sh\n", "mio:x:4242:\n", false},
        GroupCase{"NotOfTheUsersName", "mio:x:4242:4242::/:/bin/sh\n", "users:x:4242:\n", false},
        GroupCase{"NotTheUsersPrimaryGroup", "mio:x:4242:100::/:/bin/sh\n", "mio:x:4242:\n", false},
        GroupCase{"AGroupNobodyKnows", "mio:x:4242:4242::/:/bin/sh\n", "", false}),
    caseName);

// ---- ACLs -----------------------------------------------------------------------------

struct AclCase {
  const char* name;
  const char* acl; // the folder's ACL, as setfacl(1) writes it
  bool refused;
};
void PrintTo(const AclCase& test, std::ostream* out) { *out << test.name; }

class FolderAcl : public ::testing::TestWithParam<AclCase> {
protected:
  ScratchFolder seeded_{"seeded"};
};

// Root's own 0700-like folder with an ACL: an entry whose write the mask lets through
// makes it somebody else's too, and every program that writes refuses it with the fix;
// an ACL that lets nobody else write leaves it usable.
TEST_P(FolderAcl, AnEntryThatLetsAnotherWriteIsRefused) {
  ScratchFolder memory{"acl"};
  ASSERT_EQ(::chmod(memory.path().c_str(), 0700), 0);
  const acl_t acl = ::acl_from_text(GetParam().acl);
  ASSERT_NE(acl, nullptr) << GetParam().acl;
  const int set = ::acl_set_file(memory.path().c_str(), ACL_TYPE_ACCESS, acl);
  const int error = errno;
  ::acl_free(acl);
  if (set != 0 && (error == ENOTSUP || error == EOPNOTSUPP)) {
    GTEST_SKIP() << "the file system of " << memory.path() << " keeps no ACLs";
  }
  ASSERT_EQ(set, 0) << std::strerror(error);
  const std::string folder = realPath(memory.path());
  const auto before = folderTree(folder);
  const std::string list = std::string(KOTOBA_SOURCE_DIR) + "/data/JYOGAI.TNG";
  const CommandResult init =
      runCommand({KOTOBA_MEMORY_TOOL_PATH, "--memory", folder, "init", "--exclusions", list}, folder);
  if (!GetParam().refused) {
    EXPECT_EQ(init.status, 0) << init.errors;
    EXPECT_EQ(init.output, "made a fresh memory in " + folder + "\n");
    EXPECT_EQ(runCommand({KOTOBA_TALK_PATH}, folder).status, 0);
    return;
  }
  const std::string line = folder + ": writable by another user or group through its ACL - "
                           "remove its ACL so that you alone may write it (setfacl -b " + folder + ")";
  EXPECT_EQ(init.status, 2);
  EXPECT_EQ(init.errors, "kotoba-memory: " + line + "; nothing created\n");
  EXPECT_EQ(folderTree(folder), before);
  // With a memory in it, as one made before the ACL was set.
  ASSERT_EQ(seedDictionary(seeded_.path()), "");
  installExclusionFile(seeded_.path());
  for (const char* name : {"BUN.DAT", "MATRIX.DAT", "JYOGAI.TNG"}) {
    writeFile(folder + "/" + name, readFile(seeded_ / name));
  }
  const auto seeded = folderTree(folder);
  const CommandResult talk = runCommand({KOTOBA_TALK_PATH}, folder);
  EXPECT_NE(talk.status, 0);
  EXPECT_NE((talk.output + talk.errors).find(line), std::string::npos) << talk.output << talk.errors;
  const CommandResult export_ = runCommand({KOTOBA_MEMORY_TOOL_PATH, "--memory", seeded_.path(), "export",
                                            seeded_ / "export.txt"}, folder);
  ASSERT_EQ(export_.status, 0) << export_.errors;
  const CommandResult imported =
      runCommand({KOTOBA_MEMORY_TOOL_PATH, "--memory", folder, "import", seeded_ / "export.txt"}, folder);
  EXPECT_EQ(imported.status, 2);
  EXPECT_EQ(imported.errors, "kotoba-memory: " + line + "; nothing changed\n");
  EXPECT_EQ(folderTree(folder), seeded);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderAcl,
    ::testing::Values(AclCase{"NamedUserWrites", "u::rwx,u:65534:rwx,g::---,m::rwx,o::---", true},
                      AclCase{"NamedGroupWrites", "u::rwx,g::---,g:65534:-wx,m::rwx,o::---", true},
                      AclCase{"MaskTakesTheWriteAway", "u::rwx,u:65534:rwx,g::---,m::r-x,o::---", false},
                      AclCase{"NamedUserReadsOnly", "u::rwx,u:65534:r-x,g::---,m::r-x,o::---", false}),
    caseName);

} // namespace
} // namespace e2e
