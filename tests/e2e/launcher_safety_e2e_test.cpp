// The launcher's first run under faults, on the launcher the build tree makes: a pending
// replacement of the pair, an empty or cut-off JYOGAI.TNG, a full disk, a kill at each of
// its copy steps, and two first runs at once. Stand-ins for cp, mv and seeddict (one
// script, below) cut the step the test names short.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/record_bytes.h"

namespace e2e {
namespace {

// One script under the names cp, mv and seeddict. It counts the calls of all three in
// $KOTOBA_TEST_RECORD/calls, notes each name in $KOTOBA_TEST_RECORD/log, and passes each
// call on to the real program, except the one that KOTOBA_TEST_CUT ("N:how") names:
//   launcher  the launcher is killed (SIGKILL), and the step with it, before the step
//   after     the step is done, then the launcher is killed
//   step      the step alone is cut short halfway (cp: killed with half the file copied;
//             mv: killed before it moves anything; seeddict: its writes cut off by a size
//             limit, as it ignores SIGXFSZ)
//   full      the step fails as on a full disk (cp: an empty file is left)
//   wait      the step waits for a line typed on the terminal first
// Before a kill it lets go of the launcher's lock (descriptor 9), so that the lock is free
// once the launcher is gone.
constexpr char kStandIn[] = R"(#!/bin/sh
name=${0##*/}
case $name in
seeddict) real=@SEEDDICT@ ;;
*) real=$(PATH=/usr/bin:/bin command -v "$name") ;;
esac
count=$(( $(cat "$KOTOBA_TEST_RECORD/calls" 2>/dev/null || echo 0) + 1 ))
echo "$count" >"$KOTOBA_TEST_RECORD/calls"
echo "$name" >>"$KOTOBA_TEST_RECORD/log"
case ${KOTOBA_TEST_CUT:-} in "$count":*) ;; *) exec "$real" "$@" ;; esac
how=${KOTOBA_TEST_CUT#*:}
if [ "$how" = wait ]; then
  echo "stand-in $name waits" >/dev/tty
  read -r _ </dev/tty
  exec "$real" "$@"
fi
exec 9<&-
source= target=
for argument; do source=$target; target=$argument; done
case $how:$name in
launcher:*) kill -9 $PPID ;;
after:*) "$real" "$@"; kill -9 $PPID ;;
step:cp) head -c $(( $(wc -c <"$source") / 2 )) "$source" >"$target" ;;
step:seeddict) ulimit -f 1; exec "$real" "$@" ;;
full:cp) : >"$target"; echo "cp: error writing '$target': No space left on device" >&2; exit 1 ;;
esac
kill -9 $$
)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// A first run in a fresh HOME of its own, with an old checkout memory or without.
class LauncherSafetyTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const std::string& folder : {standIns_, checkout_, seeds_, record_, home_}) {
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    }
    const std::string script = replaced(kStandIn, "@SEEDDICT@", KOTOBA_SEEDDICT_PATH);
    for (const char* name : {"cp", "mv", "seeddict"}) {
      writeFile(standIns_ + "/" + name, script);
      ASSERT_EQ(::chmod((standIns_ + "/" + name).c_str(), 0755), 0);
    }
    ASSERT_EQ(::symlink(KOTOBA_TALK_PATH, (standIns_ + "/talk").c_str()), 0);
    ASSERT_EQ(seedDictionary(seeds_), "");
    // An old checkout memory that has learned one sentence, with a list of its own.
    ASSERT_EQ(seedDictionary(checkout_), "");
    writeFile(checkout_ + "/BUN.DAT", readFile(checkout_ + "/BUN.DAT") + sentenceRecordBytes("ねこ です"));
    writeFile(checkout_ + "/JYOGAI.TNG", "です\r\n");
    checkoutBefore_ = folderTree(checkout_);
  }

  std::string memory() const { return home_ + "/.local/share/kotoba"; }
  static std::string shipped() { return readFile(std::string(KOTOBA_SOURCE_DIR) + "/data/JYOGAI.TNG"); }

  // The environment of a run: the stand-ins first on PATH and in the programs' place, the
  // checkout memory when `withCheckout`, and the cut (none when empty).
  std::vector<std::string> environment(bool withCheckout, const std::string& cut = {}) const {
    std::vector<std::string> entries = {"HOME=" + home_, "PATH=" + standIns_ + ":/usr/bin:/bin",
                                        "KOTOBA_TEST_PROGRAMS=" + standIns_,
                                        "KOTOBA_TEST_RECORD=" + record_, "KOTOBA_TEST_CUT=" + cut};
    if (withCheckout) entries.push_back("KOTOBA_TEST_CHECKOUT_MEMORY=" + checkout_);
    return entries;
  }
  // The launcher to its end; the empty input ends the conversation at once.
  CommandResult kotoba(const std::vector<std::string>& environment) const {
    return runCommand({KOTOBA_STAND_IN_LAUNCHER_PATH}, root_.path(), environment);
  }
  int callsOf(const std::string& name) const {
    const std::string log = readFile(record_ + "/log");
    int calls = 0;
    for (size_t at = 0; (at = log.find(name + "\n", at)) != std::string::npos; at += name.size()) {
      if (at == 0 || log[at - 1] == '\n') ++calls;
    }
    return calls;
  }
  void forgetCalls() {
    removeFile(record_ + "/calls");
    removeFile(record_ + "/log");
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
  const std::string record_ = root_ / "record";
  const std::string home_ = root_ / "home";
  std::map<std::string, std::string> checkoutBefore_;
};

// A seeddict killed after its marker left a whole new pair under the temporary names:
// that is her memory, which talk completes; the checkout memory is not copied over it.
TEST_F(LauncherSafetyTest, PendingReplacementIsLeftToTalk) {
  ASSERT_EQ(::system(("mkdir -p -m 0700 '" + memory() + "'").c_str()), 0);
  writeFile(memory() + "/BUN.TMP", readFile(seeds_ + "/BUN.DAT"));
  writeFile(memory() + "/MATRIX.TMP", readFile(seeds_ + "/MATRIX.DAT"));
  writeFile(memory() + "/PAIR.NEW", "BUN.TMP MATRIX.TMP\n");
  const CommandResult run = kotoba(environment(true));
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors.find("copied"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("fresh memory"), std::string::npos) << run.errors;
  EXPECT_EQ(callsOf("seeddict"), 0);
  EXPECT_EQ(callsOf("cp"), 1) << "only the shipped list is copied";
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
  if (onTmpfs) mounted.path = disk;
  // Without the right to mount (not root), cp fails as on a full disk instead.
  const std::string folder = onTmpfs ? disk + "/kotoba" : memory();
  ASSERT_EQ(::system(("mkdir -p -m 0700 '" + folder + "'").c_str()), 0);
  writeFile(folder + "/BUN.DAT", readFile(seeds_ + "/BUN.DAT"));
  writeFile(folder + "/MATRIX.DAT", readFile(seeds_ + "/MATRIX.DAT"));
  if (onTmpfs) fill(disk, "filler");
  std::vector<std::string> full = environment(false, onTmpfs ? "" : "1:full");
  full.push_back("KOTOBA_MEMORY=" + folder);
  const CommandResult failed = kotoba(full);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.errors.find("kotoba: cannot copy"), std::string::npos) << failed.errors;
  EXPECT_FALSE(fileExists(folder + "/JYOGAI.TNG"));
  EXPECT_FALSE(fileExists(folder + "/JYOGAI.TNG.tmp"));

  if (onTmpfs) removeFile(disk + "/filler");
  std::vector<std::string> room = environment(false);
  room.push_back("KOTOBA_MEMORY=" + folder);
  const CommandResult run = kotoba(room);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(readFile(folder + "/JYOGAI.TNG") == shipped());
}

struct KillCase {
  const char* name;
  bool fromCheckout;
};
void PrintTo(const KillCase& test, std::ostream* out) { *out << test.name; }

class KillTest : public LauncherSafetyTest, public ::testing::WithParamInterface<KillCase> {};

// A kill at each step of a first run, of the launcher before or after the step or of the
// step itself: the next run goes on to a whole memory, the checkout's or a fresh one.
TEST_P(KillTest, AtEveryStepTheNextRunGoesOnToAWholeMemory) {
  const bool fromCheckout = GetParam().fromCheckout;
  const CommandResult whole = kotoba(environment(fromCheckout));
  ASSERT_EQ(whole.status, 0) << whole.errors;
  ASSERT_TRUE(holdsWholeMemory(fromCheckout));
  const int steps = std::stoi(readFile(record_ + "/calls"));
  for (int step = 1; step <= steps; ++step) {
    for (const char* how : {"launcher", "after", "step"}) {
      const std::string cut = std::to_string(step) + ":" + how;
      SCOPED_TRACE(cut);
      ASSERT_EQ(::system(("rm -rf '" + home_ + "/.local'").c_str()), 0);
      forgetCalls();
      const CommandResult killed = kotoba(environment(fromCheckout, cut));
      EXPECT_NE(killed.status, 0) << killed.errors;
      const CommandResult next = kotoba(environment(fromCheckout));
      EXPECT_EQ(next.status, 0) << next.errors;
      EXPECT_TRUE(holdsWholeMemory(fromCheckout));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Launcher, KillTest,
                         ::testing::Values(KillCase{"CheckoutCopy", true}, KillCase{"Seeding", false}),
                         [](const auto& test) { return std::string(test.param.name); });

struct RaceCase {
  const char* name;
  bool fromCheckout;
  const char* waitsIn; // the first step of the first run, which waits
};
void PrintTo(const RaceCase& test, std::ostream* out) { *out << test.name; }

class TwoFirstRunsTest : public LauncherSafetyTest, public ::testing::WithParamInterface<RaceCase> {};

// While one first run prepares the folder, another leaves it alone: one kotoba line says
// the memory is in use, and only the first seeds or copies.
TEST_P(TwoFirstRunsTest, TheSecondSaysTheMemoryIsInUse) {
  Launch first;
  first.arguments = {KOTOBA_STAND_IN_LAUNCHER_PATH};
  first.workDirectory = root_.path();
  first.standardInput = "";
  first.environment = environment(GetParam().fromCheckout, "1:wait");
  auto firstRun = std::make_unique<TerminalSession>(first);
  const std::string waiting = std::string("stand-in ") + GetParam().waitsIn + " waits";
  ASSERT_TRUE(firstRun->waitFor([&] { return firstRun->transcript().find(waiting) != std::string::npos; }))
      << firstRun->screen();

  const CommandResult second = kotoba(environment(GetParam().fromCheckout));
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.errors.rfind("kotoba: ", 0), 0u) << second.errors;
  EXPECT_NE(second.errors.find("in use"), std::string::npos) << second.errors;
  EXPECT_EQ(second.errors.find('\n'), second.errors.size() - 1) << second.errors;

  firstRun->type("\r");
  EXPECT_EQ(firstRun->waitExit(), Ending::exited(0)) << firstRun->screen();
  EXPECT_EQ(callsOf("seeddict"), GetParam().fromCheckout ? 0 : 1);
  EXPECT_TRUE(holdsWholeMemory(GetParam().fromCheckout));
}

INSTANTIATE_TEST_SUITE_P(Launcher, TwoFirstRunsTest,
                         ::testing::Values(RaceCase{"Seeding", false, "seeddict"},
                                           RaceCase{"CheckoutCopy", true, "cp"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Without flock(1) the first run still makes her memory, one step after the other.
TEST_F(LauncherSafetyTest, WithoutFlockTheFirstRunStillSeeds) {
  const std::string tools = root_ / "tools";
  ASSERT_EQ(::mkdir(tools.c_str(), 0700), 0);
  for (const char* tool : {"dirname", "readlink", "mkdir", "rm", "cp", "mv", "cat", "head", "wc"}) {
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
