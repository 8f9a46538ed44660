// What the launcher says: a wrong argument in one line and a pointer to --help, as the
// standard commands answer it; --help names kotoba-memory; and after a conversation on a
// full memory (40000 sentences), one line in English and one in Japanese (in the console's
// encoding) that she learns no new sentences and what the user can do.

#include <gtest/gtest.h>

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
  ScratchFolder root_;
  ScratchFolder memory_;
};

// A conversation on the memory, with a new word and an answer that a full memory drops.
TEST_P(FullMemoryTest, IsSaidAfterTheConversation) {
  const Fullness& c = GetParam();
  ASSERT_EQ(seedDictionary(memory_.path()), "");
  installExclusionFile(memory_.path());
  std::string sentences = readFile(memory_ / "BUN.DAT");
  const std::string filler = sentenceRecordBytes("いぬ です");
  while (sentences.size() < static_cast<size_t>(c.records) * filler.size()) sentences += filler;
  writeFile(memory_ / "BUN.DAT", sentences);

  Launch launch;
  launch.arguments = {kLauncher, "--memory", memory_.path()};
  launch.workDirectory = root_.path();
  if (c.shiftJis) {
    launch.environment = shiftJisLocale(root_ / "locales");
    if (launch.environment.empty()) GTEST_SKIP() << "no Shift-JIS locale can be made here";
  }
  const testkit::RunResult run = runPiped(launch, c.shiftJis ? inShiftJis(utf8(u8"ねこ が すき\nねこ です\n\n"))
                                                              : utf8(u8"ねこ が すき\nねこ です\n\n"));
  EXPECT_EQ(run.exitStatus, 0) << run.console;
  if (c.records >= 40000) {
    EXPECT_EQ(readFile(memory_ / "BUN.DAT"), sentences); // her files stay as talk leaves them
  }

  const std::string folder = memory_.path();
  std::string expected = "kotoba: her memory is in " + folder + "\n";
  if (c.records >= 40000) {
    const std::string tool = realPath(KOTOBA_BUILD_DIR "/kotoba-memory") + " --memory " + folder;
    const std::string seeddict = realPath(KOTOBA_SEEDDICT_PATH);
    const std::string japanese =
        utf8(u8"kotoba: 記憶が いっぱいで（40000 文）、新しい 文は もう 覚えません。") + tool +
        utf8(u8" で 中を 見られます。やり直すには ") + tool + utf8(u8" export ファイル で 保存してから、") +
        folder + utf8(u8" で ") + seeddict +
        utf8(u8" を 実行して y と 答えます（古い 記憶は バックアップに 残ります）。") + "\n";
    expected += "kotoba: her memory is full (40000 sentences): she learns no new sentences. Look into it with " +
                tool + "; to start over, save it (" + tool + " export FILE), then run " + seeddict + " in " +
                folder + " and answer y: the old pair is kept among the backups.\n" +
                (c.shiftJis ? inShiftJis(japanese) : japanese);
  }
  ASSERT_GE(run.console.size(), expected.size()) << run.console;
  EXPECT_EQ(run.console.substr(run.console.size() - expected.size()), expected) << run.console;
}

INSTANTIATE_TEST_SUITE_P(Launcher, FullMemoryTest,
                         ::testing::Values(Fullness{"Full", 40000, false},
                                           Fullness{"FullInShiftJis", 40000, true},
                                           Fullness{"NotYetFull", 39997, false}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace e2e
