// talk started through the launcher under an interactive bash, as a user starts it: a stop
// stops the whole job, so bash takes the terminal back, reads what is typed meanwhile, and
// `fg` brings talk back with its screen and the line typed so far; the launcher still
// speaks after the conversation. A hang-up ends talk and the launcher, as it ends talk run
// directly, whether talk runs or is stopped.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"

namespace e2e {
namespace {

// The fields of /proc/PID/stat after the command's name: state, then the parent's pid.
bool readStat(pid_t pid, char& state, pid_t& parent) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  if (close == std::string::npos || close + 4 > line.size()) return false;
  state = line[close + 2];
  parent = static_cast<pid_t>(std::atol(line.c_str() + close + 4));
  return true;
}

// 'T' for stopped, 'Z' for ended but not yet reaped; 0 when the process is gone.
char stateOf(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return readStat(pid, state, parent) ? state : 0;
}

bool hasEnded(pid_t pid) {
  const char state = stateOf(pid);
  return state == 0 || state == 'Z';
}

std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    char state = 0;
    pid_t itsParent = 0;
    if (pid > 0 && readStat(pid, state, itsParent) && itsParent == parent) children.push_back(pid);
  }
  ::closedir(proc);
  return children;
}

struct StartWay {
  const char* name;
  bool throughLauncher; // build/kotoba, else talk run directly in the memory folder
};
void PrintTo(const StartWay& start, std::ostream* out) { *out << start.name; }

class JobControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(seedDictionary(memory_.path()), "");
    installExclusionFile(memory_.path());
  }

  // An interactive bash in the 80x24 terminal, its prompt "$ ", in the memory folder.
  std::unique_ptr<TerminalSession> startShell() {
    Launch launch;
    launch.arguments = {"/bin/bash", "--norc", "--noprofile", "-i"};
    launch.workDirectory = memory_.path();
    launch.environment = {"PS1=$ ", "HOME=" + root_.path(), "HISTFILE=/dev/null"};
    return std::make_unique<TerminalSession>(launch);
  }

  // Starts talk from the shell and waits for its first line; fills the pids of the job.
  ::testing::AssertionResult startTalk(TerminalSession& shell, bool throughLauncher) {
    if (!shell.waitFor([&] { return shell.row(shell.cursor().row) == "$"; })) {
      return ::testing::AssertionFailure() << "no prompt:\n" << shell.screen();
    }
    shell.type(throughLauncher ? "'" KOTOBA_BUILD_DIR "/kotoba' --memory '" + memory_.path() + "'\r"
                               : std::string("'" KOTOBA_TALK_PATH "'\r"));
    if (!shell.waitFor([&] { return shell.row(19) == utf8(u8"［ あなた ］") && shell.cursor() == Position{21, 1}; })) {
      return ::testing::AssertionFailure() << "talk did not start:\n" << shell.screen();
    }
    job_ = childrenOf(shell.pid());
    talk_ = job_.size() == 1 ? job_[0] : -1;
    if (throughLauncher && talk_ > 0) {
      const std::vector<pid_t> programs = childrenOf(talk_);
      talk_ = programs.size() == 1 ? programs[0] : -1;
      job_.push_back(talk_);
    }
    if (talk_ <= 0) return ::testing::AssertionFailure() << "no talk among the shell's children";
    return ::testing::AssertionSuccess();
  }

  // kill -TSTP on talk alone, as the user does it from another terminal: the shell's job
  // stops and the prompt comes.
  ::testing::AssertionResult stopTalk(TerminalSession& shell) {
    ::kill(talk_, SIGTSTP);
    const bool stopped = shell.waitFor([&] {
      for (const pid_t pid : job_) {
        if (stateOf(pid) != 'T') return false;
      }
      return shell.screen().find("Stopped") != std::string::npos &&
             shell.row(shell.cursor().row) == "$";
    });
    if (stopped) return ::testing::AssertionSuccess();
    std::string states;
    for (const pid_t pid : job_) states += std::string(" ") + stateOf(pid);
    return ::testing::AssertionFailure() << "no prompt after the stop (states" << states << "):\n"
                                         << shell.screen();
  }

  ScratchFolder root_;
  ScratchFolder memory_;
  std::vector<pid_t> job_; // the shell's child and, through the launcher, its talk
  pid_t talk_ = -1;
};

TEST_F(JobControlTest, StopThroughTheLauncherGivesThePromptAndFgBringsTheLineBack) {
  auto shell = startShell();
  ASSERT_EQ(shell->startError(), "");
  ASSERT_TRUE(startTalk(*shell, true));
  shell->type(utf8(u8"ねこ が"));
  ASSERT_TRUE(shell->waitForRow(21, utf8(u8"ねこ が")));
  ASSERT_TRUE(stopTalk(*shell));

  // What is typed now is the shell's.
  shell->type("echo typed while stopped\r");
  ASSERT_TRUE(shell->waitFor([&] { return shell->screen().find("|typed while stopped\n") != std::string::npos; }))
      << shell->screen();
  ASSERT_TRUE(shell->waitFor([&] { return shell->row(shell->cursor().row) == "$"; })) << shell->screen();

  shell->type("fg\r");
  const std::vector<std::string> expected = screenRows("", utf8(u8"ねこ が"));
  ASSERT_TRUE(shell->waitFor([&] {
    for (int row = 1; row <= 21; ++row) {
      if (row != 16 && shell->row(row) != expected[row - 1]) return false;
    }
    return shell->cursor() == Position{21, 8};
  })) << shell->screen();
  EXPECT_EQ(shell->screen().find("Stopped"), std::string::npos) << shell->screen();

  shell->type(utf8(u8" すき\r"));
  ASSERT_TRUE(shell->waitForRow(16, utf8(u8"「ねこ」 って なに ？"))) << shell->screen();
  shell->type("\r");
  const std::string said = "kotoba: her memory is in " + memory_.path();
  ASSERT_TRUE(shell->waitFor([&] {
    return shell->screen().find(said) != std::string::npos && shell->row(shell->cursor().row) == "$";
  })) << shell->screen();
  shell->type("exit\r");
  EXPECT_EQ(shell->waitExit(), Ending::exited(0));
}

class HangUpTest : public JobControlTest,
                   public ::testing::WithParamInterface<std::tuple<StartWay, bool>> {};

TEST_P(HangUpTest, EndsTalkAndTheLauncher) {
  const auto& [start, stopped] = GetParam();
  auto shell = startShell();
  ASSERT_EQ(shell->startError(), "");
  ASSERT_TRUE(startTalk(*shell, start.throughLauncher));
  if (stopped) {
    ASSERT_TRUE(stopTalk(*shell));
  }
  shell->sendSignal(SIGHUP); // as a closed terminal window sends it to its shell
  EXPECT_EQ(shell->waitExit(), Ending::signaled(SIGHUP));
  EXPECT_TRUE(shell->waitFor([&] {
    for (const pid_t pid : job_) {
      if (!hasEnded(pid)) return false;
    }
    return true;
  })) << "talk " << talk_ << " is " << stateOf(talk_);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, HangUpTest,
    ::testing::Combine(::testing::Values(StartWay{"TalkDirectly", false}, StartWay{"ThroughTheLauncher", true}),
                       ::testing::Bool()),
    [](const auto& test) {
      return std::string(std::get<0>(test.param).name) + (std::get<1>(test.param) ? "Stopped" : "Running");
    });

} // namespace
} // namespace e2e
