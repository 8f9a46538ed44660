// The launcher's first run, which kotoba-memory init does, on the launcher the build tree
// makes: a pending replacement of the pair, an empty or cut-off JYOGAI.TNG, a full disk,
// a memory in use, folders that are not the user's own (nothing is created there, and a
// planted link never leads a write to the victim), and a folder named with a line feed.
// The kills between its system calls are tried under the fault shim
// (tests/robustness/first_run_fault_test.cpp).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"
#include "tests/support/record_bytes.h"

extern char** environ;

namespace e2e {
namespace {

// A first run in a fresh HOME of its own, with an old checkout memory or without; talk and
// seeddict come through the folder of the programs that the environment names.
class LauncherSafetyTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const std::string& folder : {standIns_, checkout_, seeds_, home_}) {
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    }
    ASSERT_EQ(::symlink(KOTOBA_TALK_PATH, (standIns_ + "/talk").c_str()), 0);
    ASSERT_EQ(::symlink(KOTOBA_SEEDDICT_PATH, (standIns_ + "/seeddict").c_str()), 0);
    ASSERT_EQ(seedDictionary(seeds_), "");
    // An old checkout memory that has learned one sentence, with a list of its own.
    ASSERT_EQ(seedDictionary(checkout_), "");
    writeFile(checkout_ + "/BUN.DAT", readFile(checkout_ + "/BUN.DAT") + sentenceRecordBytes("ねこ です"));
    writeFile(checkout_ + "/JYOGAI.TNG", "です\r\n");
    checkoutBefore_ = folderTree(checkout_);
  }

  std::string memory() const { return home_ + "/.local/share/kotoba"; }
  static std::string shipped() { return readFile(std::string(KOTOBA_SOURCE_DIR) + "/data/JYOGAI.TNG"); }

  // The environment of a run: the programs' folder, and the checkout memory when
  // `withCheckout`.
  std::vector<std::string> environment(bool withCheckout) const {
    std::vector<std::string> entries = {"HOME=" + home_, "KOTOBA_TEST_PROGRAMS=" + standIns_};
    if (withCheckout) entries.push_back("KOTOBA_TEST_CHECKOUT_MEMORY=" + checkout_);
    return entries;
  }
  // The launcher to its end; the empty input ends the conversation at once.
  CommandResult kotoba(const std::vector<std::string>& environment) const {
    return runCommand({KOTOBA_STAND_IN_LAUNCHER_PATH}, root_.path(), environment);
  }
  // Her memory is the checkout's (`fromCheckout`) or a fresh one with the shipped list,
  // whole, with nothing else in the folder; the checkout as it was.
  ::testing::AssertionResult holdsWholeMemory(bool fromCheckout) const {
    const std::string& source = fromCheckout ? checkout_ : seeds_;
    const std::string list = fromCheckout ? readFile(checkout_ + "/JYOGAI.TNG") : shipped();
    std::string names;
    for (const auto& [path, entry] : folderTree(memory())) names += path + " ";
    if (names != ". /BUN.DAT /JYOGAI.TNG /MATRIX.DAT ") {
      return ::testing::AssertionFailure() << "the folder holds " << names;
    }
    for (const char* name : {"BUN.DAT", "MATRIX.DAT"}) {
      if (readFile(memory() + "/" + name) != readFile(source + "/" + name)) {
        return ::testing::AssertionFailure() << name << " is not " << source << "'s";
      }
    }
    if (readFile(memory() + "/JYOGAI.TNG") != list) return ::testing::AssertionFailure() << "another list";
    if (folderTree(checkout_) != checkoutBefore_) return ::testing::AssertionFailure() << "checkout changed";
    return ::testing::AssertionSuccess();
  }

  ScratchFolder root_;
  const std::string standIns_ = root_ / "stand-ins";
  const std::string checkout_ = root_ / "checkout-memory";
  const std::string seeds_ = root_ / "seeds";
  const std::string home_ = root_ / "home";
  std::map<std::string, std::string> checkoutBefore_;
};

// A seeddict killed after its marker left a whole new pair under the temporary names:
// that is her memory, which the first run completes as talk would; the checkout memory is
// not copied over it, nor is a fresh one made.
TEST_F(LauncherSafetyTest, APendingReplacementIsCompletedNotReplaced) {
  ASSERT_EQ(::system(("mkdir -p -m 0700 '" + memory() + "'").c_str()), 0);
  writeFile(memory() + "/BUN.TMP", readFile(seeds_ + "/BUN.DAT"));
  writeFile(memory() + "/MATRIX.TMP", readFile(seeds_ + "/MATRIX.DAT"));
  writeFile(memory() + "/PAIR.NEW", "BUN.TMP MATRIX.TMP\n");
  const CommandResult run = kotoba(environment(true));
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors.find("copied"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("fresh memory"), std::string::npos) << run.errors;
  EXPECT_TRUE(holdsWholeMemory(false));
}

struct ListCase {
  const char* name;
  const char* list; // JYOGAI.TNG before the run; nullptr: none
  bool shippedAfter;
};
void PrintTo(const ListCase& test, std::ostream* out) { *out << test.name; }

class ExclusionListTest : public LauncherSafetyTest, public ::testing::WithParamInterface<ListCase> {};

// A missing or empty list is the shipped one after the run; a list of her own stays.
TEST_P(ExclusionListTest, EmptyOrMissingListIsTheShippedOne) {
  ASSERT_EQ(::system(("mkdir -p -m 0700 '" + memory() + "'").c_str()), 0);
  ASSERT_EQ(seedDictionary(memory()), "");
  if (GetParam().list != nullptr) writeFile(memory() + "/JYOGAI.TNG", GetParam().list);
  const CommandResult run = kotoba(environment(false));
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(readFile(memory() + "/JYOGAI.TNG") == (GetParam().shippedAfter ? shipped() : GetParam().list));
}

INSTANTIATE_TEST_SUITE_P(Launcher, ExclusionListTest,
                         ::testing::Values(ListCase{"Missing", nullptr, true}, ListCase{"Empty", "", true},
                                           ListCase{"HerOwn", "です\r\n", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// Fills the file system of `folder` to its last byte, in `name`.
void fill(const std::string& folder, const std::string& name) {
  const int handle = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(handle, 0);
  const std::string block(4096, 'x');
  for (size_t size = block.size(); size > 0; size /= 2) {
    while (::write(handle, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  ::close(handle);
}

// A copy of the list that the disk cuts short leaves no list that passes for one, and the
// next run, with room again, copies it whole.
TEST_F(LauncherSafetyTest, FullDiskLeavesNoEmptyList) {
  const std::string disk = root_ / "disk";
  ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
  struct Unmount {
    std::string path; // the mount point, or empty
    ~Unmount() {
      if (!path.empty()) ::umount2(path.c_str(), MNT_DETACH);
    }
  } mounted;
  const bool onTmpfs = ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
  if (!onTmpfs) GTEST_SKIP() << "a small tmpfs cannot be mounted here (not root)";
  mounted.path = disk;
  const std::string folder = disk + "/kotoba";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  writeFile(folder + "/BUN.DAT", readFile(seeds_ + "/BUN.DAT"));
  writeFile(folder + "/MATRIX.DAT", readFile(seeds_ + "/MATRIX.DAT"));
  fill(disk, "filler");
  std::vector<std::string> full = environment(false);
  full.push_back("KOTOBA_MEMORY=" + folder);
  const CommandResult failed = kotoba(full);
  EXPECT_EQ(failed.status, 2); // init's
  EXPECT_EQ(failed.errors.rfind("kotoba: cannot copy " + std::string(KOTOBA_SOURCE_DIR) +
                                    "/data/JYOGAI.TNG into " + folder + ": No space left on device\n",
                                0),
            0u)
      << failed.errors;
  EXPECT_FALSE(fileExists(folder + "/JYOGAI.TNG"));
  EXPECT_FALSE(fileExists(folder + "/JYOGAI.TNG.tmp"));

  removeFile(disk + "/filler");
  std::vector<std::string> room = environment(false);
  room.push_back("KOTOBA_MEMORY=" + folder);
  const CommandResult run = kotoba(room);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(readFile(folder + "/JYOGAI.TNG") == shipped());
}

// While another program holds the memory's lock, the first run leaves the folder alone:
// one kotoba line says the memory is in use, status 1, and nothing is seeded or copied.
TEST_F(LauncherSafetyTest, AFirstRunBesideAHeldLockSaysTheMemoryIsInUse) {
  for (const bool fromCheckout : {false, true}) {
    SCOPED_TRACE(fromCheckout ? "checkout copy" : "seeding");
    ASSERT_EQ(::system(("rm -rf '" + home_ + "/.local'; mkdir -p -m 0700 '" + memory() + "'").c_str()), 0);
    const int held = ::open(memory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const CommandResult second = kotoba(environment(fromCheckout));
    ::close(held);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.errors, "kotoba: her memory in " + memory() +
                                 " is in use: end the other kotoba, talk or seeddict on it first\n");
    EXPECT_EQ(folderTree(memory()).size(), 1u) << "nothing created";
    const CommandResult next = kotoba(environment(fromCheckout));
    EXPECT_EQ(next.status, 0) << next.errors;
    EXPECT_TRUE(holdsWholeMemory(fromCheckout));
  }
}

// A folder named with a line feed at its end is that folder, made and reported byte for
// byte, and never the folder without it; so is one given relative to the current folder,
// in UTF-8.
TEST_F(LauncherSafetyTest, AFolderNameKeepsItsLastLineFeed) {
  const struct {
    const char* how;
    std::string given; // KOTOBA_MEMORY when `byVariable`, else the --memory DIR
    bool byVariable;
    std::string made;  // what is made, and reported
  } runs[] = {{"KOTOBA_MEMORY", root_ / "mem\n", true, root_ / "mem\n"},
              {"--memory", root_ / "mem\n", false, root_ / "mem\n"},
              {"--memory relative", utf8(u8"ねこ\n"), false, root_ / utf8(u8"ねこ\n")}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.how);
    ASSERT_EQ(::system(("rm -rf '" + run.made + "'").c_str()), 0);
    std::vector<std::string> entries = environment(false);
    std::vector<std::string> arguments = {KOTOBA_STAND_IN_LAUNCHER_PATH};
    if (run.byVariable) entries.push_back("KOTOBA_MEMORY=" + run.given);
    else arguments.insert(arguments.end(), {"--memory", run.given});
    const CommandResult result = runCommand(arguments, root_.path(), entries);
    EXPECT_EQ(result.status, 0) << result.errors;
    const std::string said = "\nkotoba: made a fresh memory in " + run.made + "\n"; // the last line
    EXPECT_EQ(result.errors.substr(result.errors.size() - std::min(result.errors.size(), said.size())), said)
        << result.errors;
    EXPECT_TRUE(fileExists(run.made + "/BUN.DAT"));
    EXPECT_TRUE(fileExists(run.made + "/JYOGAI.TNG"));
    EXPECT_FALSE(fileExists(run.made.substr(0, run.made.size() - 1))) << "the folder without the line feed";
  }
}

struct OddName {
  const char* name;
  const char* planted; // the name made odd before init
  const char* kind;    // "link to victim", "dangling link", "fifo"
  const char* said;    // init's line, up to the folder
  bool seeded;         // a fresh pair was made
};
void PrintTo(const OddName& test, std::ostream* out) { *out << test.name; }

class OddNameTest : public LauncherSafetyTest, public ::testing::WithParamInterface<OddName> {};

// In a folder of one's own, odd names are the user's: a leftover JYOGAI.TNG.tmp that is a
// link is removed, never written through; a link or a FIFO under a name of her memory is
// left as it is, and a FIFO never keeps init waiting.
TEST_P(OddNameTest, InitNeitherFollowsNorWaits) {
  const OddName& c = GetParam();
  ASSERT_EQ(::system(("mkdir -p -m 0700 '" + memory() + "'").c_str()), 0);
  const std::string victim = root_ / "victim";
  writeFile(victim, "the user's own file\n");
  const std::string planted = memory() + "/" + c.planted;
  const std::string kind = c.kind;
  const std::string target = kind == "dangling link" ? root_ / "nowhere" : victim;
  if (kind == "fifo") ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
  else ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
  const CommandResult run = runCommand({KOTOBA_MEMORY_TOOL_PATH, "--memory", memory(), "init", "--exclusions",
                                        std::string(KOTOBA_SOURCE_DIR) + "/data/JYOGAI.TNG"},
                                       root_.path());
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, std::string(c.said) + memory() + "\n");
  EXPECT_EQ(readFile(victim), "the user's own file\n");
  EXPECT_FALSE(fileExists(memory() + "/JYOGAI.TNG.tmp"));
  EXPECT_EQ(fileExists(memory() + "/MATRIX.DAT"), c.seeded);
  struct stat status {};
  if (std::string(c.planted) != "JYOGAI.TNG.tmp") {
    EXPECT_EQ(::lstat(planted.c_str(), &status), 0) << "left as it was";
  } else {
    EXPECT_TRUE(readFile(memory() + "/JYOGAI.TNG") == shipped());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, OddNameTest,
    ::testing::Values(
        OddName{"TemporaryListIsALink", "JYOGAI.TNG.tmp", "link to victim", "made a fresh memory in ", true},
        OddName{"ListIsADanglingLink", "JYOGAI.TNG", "dangling link", "made a fresh memory in ", true},
        OddName{"SentencesAreADanglingLink", "BUN.DAT", "dangling link", "her memory is in ", false},
        OddName{"SentencesAreAFifo", "BUN.DAT", "fifo", "her memory is in ", false},
        OddName{"ListIsAFifo", "JYOGAI.TNG", "fifo", "made a fresh memory in ", true}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- folders that are not the user's own ---------------------------------------------

constexpr uid_t kOtherUser = 65534; // nobody, where it exists

struct ForeignCase {
  const char* name;
  uid_t owner; // the folder's owner: the runner (root) or the other user
  mode_t mode;
  const char* reason;
  const char* fix;
};
void PrintTo(const ForeignCase& test, std::ostream* out) { *out << test.name; }

class ForeignFolderTest : public LauncherSafetyTest, public ::testing::WithParamInterface<ForeignCase> {
protected:
  void SetUp() override {
    LauncherSafetyTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user's needs root";
    if (::getpwuid(kOtherUser) == nullptr) GTEST_SKIP() << "no user " << kOtherUser;
    ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder_.c_str(), GetParam().owner, GetParam().owner == 0 ? 0 : kOtherUser), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), GetParam().mode), 0);
  }
  std::vector<std::string> inFolder() const {
    std::vector<std::string> entries = environment(false);
    entries.push_back("KOTOBA_MEMORY=" + folder_);
    return entries;
  }
  const std::string folder_ = root_ / "shared";
};

// kotoba in the folder: init's one line, which names the rule and the fix, init's status,
// and not one name created in it.
TEST_P(ForeignFolderTest, NothingIsCreatedInIt) {
  const auto before = folderTree(folder_);
  std::string fix = GetParam().fix; // "@" stands for the folder
  if (const size_t at = fix.find('@'); at != std::string::npos) fix.replace(at, 1, folder_);
  const CommandResult run = kotoba(inFolder());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, "kotoba: " + folder_ + ": " + GetParam().reason + " - " + fix +
                            "; nothing created\n");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(folderTree(folder_), before);
}

// The other user plants JYOGAI.TNG.tmp, a link to the runner's file, again and again while
// kotoba runs: the runner's file stays as it was.
TEST_P(ForeignFolderTest, APlantedLinkNeverLeadsAWriteToTheVictim) {
  if (GetParam().owner == 0 && (GetParam().mode & S_IWOTH) == 0) GTEST_SKIP() << "the other user cannot plant";
  const std::string victim = root_ / "victim";
  writeFile(victim, "root's own file\n");
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  const std::string loop = "while :; do rm -f JYOGAI.TNG; ln -sf '" + victim + "' JYOGAI.TNG.tmp; done";
  std::vector<std::string> arguments = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                        "--clear-groups", "/bin/sh", "-c", "cd '" + folder_ + "' && " + loop};
  // In a process group of its own, so that the kill ends the loop's rm and ln as well: one
  // left running would change the folder while it is listed.
  posix_spawnattr_t attributes;
  ASSERT_EQ(::posix_spawnattr_init(&attributes), 0);
  ASSERT_EQ(::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP), 0);
  ASSERT_EQ(::posix_spawnattr_setpgroup(&attributes, 0), 0);
  pid_t planter = -1;
  const int spawned = ::posix_spawn(&planter, arguments[0].c_str(), nullptr, &attributes,
                                    pointersTo(arguments).data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ASSERT_EQ(spawned, 0);
  for (int run = 0; run < 5; ++run) {
    const CommandResult result = kotoba(inFolder());
    EXPECT_EQ(result.status, 2) << result.errors;
  }
  ::kill(-planter, SIGKILL);
  ::waitpid(planter, nullptr, 0);
  EXPECT_EQ(readFile(victim), "root's own file\n");
  for (const auto& [path, entry] : folderTree(folder_)) {
    struct stat status {};
    if (path == ".") continue;
    ASSERT_EQ(::lstat((folder_ + path).c_str(), &status), 0) << path;
    EXPECT_EQ(status.st_uid, kOtherUser) << path << " was made by the runner";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, ForeignFolderTest,
    ::testing::Values(
        ForeignCase{"AnotherUsersOpenFolder", kOtherUser, 0777, "owned by another user",
                    "keep her memory in a folder of your own (kotoba --memory DIR makes one)"},
        ForeignCase{"AnotherUsersFolder", kOtherUser, 0700, "owned by another user",
                    "keep her memory in a folder of your own (kotoba --memory DIR makes one)"},
        ForeignCase{"OwnOpenFolder", 0, 0777, "writable by other users",
                    "make it writable by you alone (chmod go-w @), or, where chmod cannot help, "
                    "mount its drive with a mount option such as umask=077"}),
    [](const auto& test) { return std::string(test.param.name); });

// The launcher needs neither flock(1) nor cp, mv, mkdir or rm: the first run is init's.
TEST_F(LauncherSafetyTest, WithoutFileToolsTheFirstRunStillSeeds) {
  const std::string tools = root_ / "tools";
  ASSERT_EQ(::mkdir(tools.c_str(), 0700), 0);
  for (const char* tool : {"dirname", "readlink", "cat", "wc"}) {
    const std::string real = std::string("/usr/bin/") + tool;
    ASSERT_EQ(::symlink((fileExists(real) ? real : std::string("/bin/") + tool).c_str(),
                        (tools + "/" + tool).c_str()),
              0);
  }
  std::vector<std::string> entries = environment(false);
  entries.push_back("PATH=" + tools);
  const CommandResult run = kotoba(entries);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(holdsWholeMemory(false));
}

} // namespace
} // namespace e2e
