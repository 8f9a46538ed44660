// A memory in use, on the real programs: every kotoba-memory command that takes the
// memory's lock ends with status 3 and the line that says so while another program holds
// it, and changes nothing, in the memory folder or beside it. One table over the commands,
// each row held twice: by a plain lock on the folder, and (the strongest) by a real talk
// in a terminal, which holds it as a person's talk does. forget's --dry-run takes no lock:
// it reads as the listings do, and still answers meanwhile.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"

namespace e2e {
namespace {

enum class Holder { lock, talk };

struct LockedCommand {
  const char* name;
  std::vector<std::string> arguments; // after --memory; $WORK is the test's other folder
  bool seeded;                        // a memory in the folder (init's row has none)
  const char* line;                   // the one line on standard error, after the folder
};
void PrintTo(const LockedCommand& row, std::ostream* out) { *out << row.name; }

const char* const kInUseUntilEnded = " is in use: end the other kotoba, talk or seeddict on it first\n";
const char* const kInUseNothingWritten =
    " is in use (a talk or seeddict runs on it); nothing written, try again once it ends\n";
const char* const kInUseNothingChanged =
    " is in use (a talk or seeddict runs on it); nothing changed, try again once it ends\n";

// The folders, the tool run in them, and the lock held as a talk or seeddict holds it.
class HeldMemory {
protected:
  testkit::ScratchFolder memory_{"memory"};
  testkit::ScratchFolder work_{"work"};

  testkit::RunResult tool(std::vector<std::string> arguments) const {
    for (std::string& argument : arguments) {
      if (argument.rfind("$WORK", 0) == 0) argument = work_.path() + argument.substr(5);
    }
    arguments.insert(arguments.begin(), {KOTOBA_MEMORY_TOOL_PATH, "--memory", memory_.path()});
    Launch launch;
    launch.arguments = arguments;
    launch.workDirectory = work_.path();
    return runPiped(launch, "");
  }

  // Everything a command could touch: the memory folder and the folder beside it.
  std::map<std::string, std::string> trees() const {
    std::map<std::string, std::string> both;
    for (const auto& [path, entry] : folderTree(memory_.path())) both["memory" + path] = entry;
    for (const auto& [path, entry] : folderTree(work_.path())) both["work" + path] = entry;
    return both;
  }

  // A pair to import, an export file to be overwritten, a backup to restore.
  void prepare(bool seeded) {
    testkit::writeFile(work_ / "export.txt", "an older export\n");
    if (!seeded) return;
    ASSERT_EQ(seedDictionary(memory_.path()), "");
    installExclusionFile(memory_.path());
    ASSERT_EQ(tool({"export", "$WORK/memory.txt"}).exitStatus, 0);
    ASSERT_EQ(tool({"import", "$WORK/memory.txt"}).exitStatus, 0); // keeps a backup
    DIR* backups = ::opendir((memory_ / "backups").c_str());
    ASSERT_NE(backups, nullptr);
    while (const dirent* entry = ::readdir(backups)) {
      if (entry->d_name[0] != '.') testkit::writeFile(work_ / "backup-name", entry->d_name);
    }
    ::closedir(backups);
  }

  // Calls `whileHeld` with the memory's lock held by `holder`; a talk is ended after it.
  template <typename Action>
  void holdLock(Holder holder, Action whileHeld) {
    if (holder == Holder::lock) {
      const int folder = ::open(memory_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(folder, 0);
      ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0); // as a talk or seeddict holds it
      whileHeld();
      ::close(folder);
      return;
    }
    TerminalSession talk(talkLaunch(memory_.path()));
    ASSERT_TRUE(talk.waitForRow(21, "")) << talk.screen();
    ASSERT_TRUE(talk.waitFor([&] { return talk.screen().find(utf8(u8"汐凪ミオ")) != std::string::npos; }))
        << talk.screen();
    whileHeld();
    talk.type("\r");
    EXPECT_EQ(talk.waitExit(), Ending::exited(0));
  }
};

class MemoryInUse : public HeldMemory,
                    public ::testing::TestWithParam<std::tuple<LockedCommand, Holder>> {};

TEST_P(MemoryInUse, EndsWithStatusThreeAndChangesNothing) {
  const auto& [row, holder] = GetParam();
  prepare(row.seeded);
  if (HasFatalFailure()) return;
  std::vector<std::string> arguments = row.arguments;
  for (std::string& argument : arguments) {
    if (argument == "$BACKUP") argument = testkit::readFile(work_ / "backup-name");
  }

  testkit::RunResult refused;
  std::map<std::string, std::string> before;
  holdLock(holder, [&] {
    before = trees();
    refused = tool(arguments);
  });
  if (HasFatalFailure()) return;
  EXPECT_EQ(refused.exitStatus, 3);
  const std::string article = row.seeded ? "the memory in " : "her memory in ";
  EXPECT_EQ(refused.console, "kotoba-memory: " + article + memory_.path() + row.line);
  EXPECT_EQ(refused.output, "");
  if (holder == Holder::lock) {
    EXPECT_TRUE(trees() == before) << "the command changed a file";
  } else {
    // The talk has ended meanwhile; a farewell on an empty line learns nothing.
    EXPECT_TRUE(trees() == before) << "the command or the talk changed a file";
  }
  // Free again, the same command runs and does its work.
  const testkit::RunResult again = tool(arguments);
  EXPECT_EQ(again.exitStatus, 0) << again.console;
  EXPECT_FALSE(trees() == before && again.output.empty()) << "nothing done once free";
}

const LockedCommand kInit{"Init", {"init"}, false, kInUseUntilEnded};
const LockedCommand kExportToAFile{"ExportToAFile", {"export", "$WORK/export.txt"}, true,
                                   kInUseNothingWritten};
const LockedCommand kExportToOutput{"ExportToOutput", {"export"}, true, kInUseNothingWritten};
const LockedCommand kImport{"Import", {"import", "$WORK/memory.txt"}, true, kInUseNothingChanged};
const LockedCommand kRestore{"Restore", {"restore", "$BACKUP"}, true, kInUseNothingChanged};
const LockedCommand kForget{"Forget", {"forget", "8"}, true, kInUseNothingChanged};

// Every command under a plain lock; every one that runs on a memory under a talk (a talk
// needs a memory, and init's folder has none).
INSTANTIATE_TEST_SUITE_P(
    MemoryLock, MemoryInUse,
    ::testing::Values(std::tuple{kInit, Holder::lock}, std::tuple{kExportToAFile, Holder::lock},
                      std::tuple{kExportToOutput, Holder::lock}, std::tuple{kImport, Holder::lock},
                      std::tuple{kRestore, Holder::lock}, std::tuple{kForget, Holder::lock},
                      std::tuple{kExportToAFile, Holder::talk},
                      std::tuple{kExportToOutput, Holder::talk}, std::tuple{kImport, Holder::talk},
                      std::tuple{kRestore, Holder::talk}, std::tuple{kForget, Holder::talk}),
    [](const auto& test) {
      return std::string(std::get<0>(test.param).name) +
             (std::get<1>(test.param) == Holder::talk ? "HeldByATalk" : "HeldByALock");
    });

const char* holderName(const ::testing::TestParamInfo<Holder>& holder) {
  return holder.param == Holder::talk ? "HeldByATalk" : "HeldByALock";
}

class DryRunInUse : public HeldMemory, public ::testing::TestWithParam<Holder> {};

// forget --dry-run takes no lock: meanwhile it says what would go, and changes nothing.
TEST_P(DryRunInUse, ForgetSaysWhatWouldGo) {
  prepare(true);
  if (HasFatalFailure()) return;
  testkit::RunResult shown;
  std::map<std::string, std::string> before;
  holdLock(GetParam(), [&] {
    before = trees();
    shown = tool({"forget", "--dry-run", "8"});
  });
  if (HasFatalFailure()) return;
  EXPECT_EQ(shown.exitStatus, 0) << shown.console;
  EXPECT_EQ(shown.output.rfind("would forget these sentences:\n" + utf8(u8"      8  一号艇の船長さん\n"), 0), 0u)
      << shown.output;
  EXPECT_TRUE(trees() == before) << "the dry run or the talk changed a file";
}

INSTANTIATE_TEST_SUITE_P(MemoryLock, DryRunInUse, ::testing::Values(Holder::lock, Holder::talk),
                         holderName);

} // namespace
} // namespace e2e
