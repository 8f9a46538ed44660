// What the launcher says: a wrong argument in one line and a pointer to --help, as the
// standard commands answer it; --help names kotoba-memory; and after a conversation on a
// full memory (40000 sentences), one line in English and one in Japanese (in the console's
// encoding) that she learns no new sentences and what the user can do.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"
#include "tests/support/record_bytes.h"

namespace e2e {
namespace {

const std::string kLauncher = KOTOBA_BUILD_DIR "/kotoba";

using testkit::realPath;

struct WrongArguments {
  const char* name;
  std::vector<std::string> arguments;
  std::string said; // the one line before the pointer to --help
};
void PrintTo(const WrongArguments& test, std::ostream* out) { *out << test.name; }

class UsageErrorTest : public ::testing::TestWithParam<WrongArguments> {};

TEST_P(UsageErrorTest, IsOneLineAndAPointerToHelp) {
  ScratchFolder work;
  std::vector<std::string> arguments = {kLauncher};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const CommandResult result = runCommand(arguments, work.path(), {"HOME=" + work.path()});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, GetParam().said + "\nTry 'kotoba --help'.\n");
  EXPECT_EQ(folderTree(work.path()).size(), 1u); // no memory folder made
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, UsageErrorTest,
    ::testing::Values(WrongArguments{"UnknownOption", {"-x"}, "kotoba: unknown argument: -x"},
                      WrongArguments{"StrayWord", {"--segment", "mio"}, "kotoba: unknown argument: mio"},
                      WrongArguments{"MemoryWithoutFolder", {"--memory"}, "kotoba: --memory needs a folder"},
                      WrongArguments{"MemoryEmpty", {"--memory", ""}, "kotoba: --memory needs a folder"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LauncherHelpTest, NamesKotobaMemory) {
  ScratchFolder work;
  const CommandResult result = runCommand({kLauncher, "--help"}, work.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("with\nkotoba-memory (kotoba-memory --help, man kotoba-memory)."),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find(utf8(u8"復元は kotoba-memory で")), std::string::npos) << result.output;
}

// UTF-8 into the console's encoding, through iconv(1) as a user would convert it.
std::string inShiftJis(const std::string& text) {
  testkit::RunOptions options;
  options.directory = "/";
  options.input = text;
  options.environment = {"PATH=/usr/bin:/bin"};
  return testkit::runProgram("/usr/bin/iconv", {"-f", "UTF-8", "-t", "CP932"}, options).output;
}

struct Fullness {
  const char* name;
  int records;
  bool shiftJis; // a Shift-JIS console: the Japanese line comes in Shift-JIS
};
void PrintTo(const Fullness& test, std::ostream* out) { *out << test.name; }

class FullMemoryTest : public ::testing::TestWithParam<Fullness> {
protected:
  void SetUp() override { ASSERT_EQ(::mkdir(memory_.c_str(), 0700), 0); }

  ScratchFolder root_;
  // A name the shell must have quoted, so that the advice's commands show they are whole.
  const std::string memory_ = root_ / "her memory's";
};

// A command of the advice, as a user pastes it into a shell: its status.
int runAsTyped(const std::string& command, const std::string& input) {
  testkit::RunOptions options;
  options.directory = "/";
  options.input = input;
  options.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
  const testkit::RunResult run = testkit::runProgram("/bin/sh", {"-c", command}, options);
  EXPECT_EQ(run.exitStatus, 0) << command << "\n" << run.console;
  return run.exitStatus;
}

// The text between `before` and `after` in `text`.
std::string between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t start = text.find(before);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find(after, start + before.size());
  return end == std::string::npos ? "" : text.substr(start + before.size(), end - start - before.size());
}

// A conversation on the memory, with a new word and an answer that a full memory drops.
TEST_P(FullMemoryTest, IsSaidAfterTheConversation) {
  const Fullness& c = GetParam();
  ASSERT_EQ(seedDictionary(memory_), "");
  installExclusionFile(memory_);
  std::string sentences = readFile(memory_ + "/BUN.DAT");
  const std::string filler = sentenceRecordBytes("いぬ です");
  while (sentences.size() < static_cast<size_t>(c.records) * filler.size()) sentences += filler;
  writeFile(memory_ + "/BUN.DAT", sentences);

  Launch launch;
  launch.arguments = {kLauncher, "--memory", memory_};
  launch.workDirectory = root_.path();
  if (c.shiftJis) {
    launch.environment = shiftJisLocale(root_ / "locales");
    if (launch.environment.empty()) GTEST_SKIP() << "no Shift-JIS locale can be made here";
  }
  const testkit::RunResult run = runPiped(launch, c.shiftJis ? inShiftJis(utf8(u8"ねこ が すき\nねこ です\n\n"))
                                                              : utf8(u8"ねこ が すき\nねこ です\n\n"));
  EXPECT_EQ(run.exitStatus, 0) << run.console;
  if (c.records >= 40000) {
    EXPECT_EQ(readFile(memory_ + "/BUN.DAT"), sentences); // her files stay as talk leaves them
  }

  const std::string folder = memory_;
  const std::string quoted = "'" + root_.path() + "/her memory'\\''s'";
  std::string expected = "kotoba: her memory is in " + folder + "\n";
  const std::string tool = realPath(KOTOBA_BUILD_DIR "/kotoba-memory") + " --memory " + quoted;
  const std::string startOver = "(cd " + quoted + " && " + realPath(KOTOBA_SEEDDICT_PATH) + ")";
  if (c.records >= 40000) {
    const std::string japanese =
        utf8(u8"kotoba: 記憶が いっぱいで（40000 文）、新しい 文は もう 覚えません。") + tool +
        utf8(u8" stats で 中を 見られます。やり直すには ") + tool +
        utf8(u8" export ファイル で 保存してから、") + startOver +
        utf8(u8" を 実行して y と 答えます（古い 記憶は バックアップに 残ります）。") + "\n";
    expected += "kotoba: her memory is full (40000 sentences): she learns no new sentences. Look into it with " +
                tool + " stats; to start over, save it (" + tool + " export FILE), then run " + startOver +
                " and answer y: the old pair is kept among the backups.\n" +
                (c.shiftJis ? inShiftJis(japanese) : japanese);
  }
  ASSERT_GE(run.console.size(), expected.size()) << run.console;
  EXPECT_EQ(run.console.substr(run.console.size() - expected.size()), expected) << run.console;
  if (c.records < 40000 || c.shiftJis) return;

  // Each command of the advice works as it is written: the look, the export, the start over
  // (answered n here, which keeps her memory).
  const std::string said = run.console;
  EXPECT_EQ(runAsTyped(between(said, "Look into it with ", "; to start over"), ""), 0);
  const std::string save = between(said, "save it (", "), then run");
  const std::string file = root_ / "saved.txt";
  EXPECT_EQ(runAsTyped(save.substr(0, save.size() - 4) + file, ""), 0) << save;
  EXPECT_TRUE(fileExists(file));
  EXPECT_EQ(runAsTyped(between(said, "), then run ", " and answer y"), "n\n"), 0);
  EXPECT_EQ(readFile(memory_ + "/BUN.DAT"), sentences);
}

INSTANTIATE_TEST_SUITE_P(Launcher, FullMemoryTest,
                         ::testing::Values(Fullness{"Full", 40000, false},
                                           Fullness{"FullInShiftJis", 40000, true},
                                           Fullness{"NotYetFull", 39997, false}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace e2e
