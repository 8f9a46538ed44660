// kotoba-memory, the real binary, on the memory of a real conversation with talk: what a
// user sees on a UTF-8 terminal, and what a script gets through pipes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"

namespace e2e {
namespace {

using ToolRun = CommandResult;

ToolRun runTool(const WorkDirectory& work, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), KOTOBA_MEMORY_TOOL_PATH);
  return runCommand(arguments, work.path());
}

class MemoryToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(memory_.path().empty());
    ASSERT_FALSE(work_.path().empty());
    ASSERT_EQ(seedDictionary(memory_.path()), "");
    installExclusionFile(memory_.path());
  }

  // A conversation with the real talk, its lines from a pipe.
  void converse(const std::vector<std::u8string_view>& lines) {
    Launch launch = talkLaunch(memory_.path());
    std::string input;
    for (const auto line : lines) input += utf8(line) + "\n";
    launch.standardInput = input;
    TerminalSession talk(launch);
    ASSERT_EQ(talk.startError(), "");
    ASSERT_EQ(talk.waitExit(), Ending::exited(0)) << talk.screen();
  }

  // The tool in the terminal, to its end.
  std::string onScreen(const std::vector<std::string>& arguments, int expectedStatus = 0) {
    Launch launch;
    launch.arguments = {KOTOBA_MEMORY_TOOL_PATH, "--memory", memory_.path()};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    launch.workDirectory = work_.path();
    TerminalSession tool(launch);
    EXPECT_EQ(tool.startError(), "");
    EXPECT_EQ(tool.waitExit(), Ending::exited(expectedStatus)) << tool.screen();
    return tool.screen();
  }

  ToolRun run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--memory", memory_.path()});
    return runTool(work_, arguments);
  }

  WorkDirectory memory_;
  WorkDirectory work_;
};

TEST_F(MemoryToolTest, ShowsWhatSheLearnedInJapanese) {
  converse({u8"ねこ が すき", u8"ねこ です", u8""});
  const std::string sentences = onScreen({"sentences", "--from", "8"});
  EXPECT_NE(sentences.find(utf8(u8"    8  一号艇の船長さん")), std::string::npos) << sentences;
  EXPECT_NE(sentences.find(utf8(u8"    9  ねこ が すき")), std::string::npos) << sentences;
  EXPECT_NE(sentences.find(utf8(u8"   10  ねこ です")), std::string::npos) << sentences;
  EXPECT_EQ(sentences.find(utf8(u8"こんにちは")), std::string::npos) << sentences;

  const std::string words = onScreen({"words", "--sentences", utf8(u8"ねこ")});
  EXPECT_NE(words.find(utf8(u8"     10  ねこ です")), std::string::npos) << words;
  const std::string found = onScreen({"find", utf8(u8"すき")});
  EXPECT_NE(found.find(utf8(u8"    9  ねこ が すき")), std::string::npos) << found;
  const std::string stats = onScreen({"stats"});
  EXPECT_NE(stats.find("sentences: 10 of 40000"), std::string::npos) << stats;
  EXPECT_NE(stats.find("word entries: 62"), std::string::npos) << stats;
  EXPECT_NE(stats.find("torn tail: none"), std::string::npos) << stats;
}

TEST_F(MemoryToolTest, ChecksAndExportsThroughPipes) {
  EXPECT_EQ(run({"check"}).status, 0);
  std::string sentences = readFile(memory_ / "BUN.DAT");
  writeFile(memory_ / "BUN.DAT", sentences + "torn");
  const ToolRun check = run({"check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.output, "BUN.DAT record 9: incomplete, 4 of 68 bytes (cut at the next start of talk)\n");

  const ToolRun exported = run({"export"});
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.output.rfind("kotoba-memory export 1\ns 1 " + utf8(u8"こんにちは") + "\n", 0), 0u);
  EXPECT_NE(exported.output.find("\ntail BUN.DAT torn\n"), std::string::npos);
  EXPECT_EQ(run({"export", work_ / "memory.txt"}).status, 0);
  EXPECT_EQ(readFile(work_ / "memory.txt"), exported.output);
}

TEST_F(MemoryToolTest, WaitsWhileAReplacementIsPendingAndExplainsItsErrors) {
  writeFile(memory_ / "PAIR.NEW", "");
  const ToolRun pending = run({"stats"});
  EXPECT_EQ(pending.status, 2);
  EXPECT_EQ(pending.output, "");
  EXPECT_NE(pending.errors.find("pending"), std::string::npos) << pending.errors;
  removeFile(memory_ / "PAIR.NEW");

  EXPECT_EQ(runTool(work_, {"--memory", work_ / "nowhere", "stats"}).status, 2);
  const ToolRun unknown = run({"remember"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.errors,
            "kotoba-memory: unknown command remember (kotoba-memory --help shows the usage)\n");
  const ToolRun help = runTool(work_, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: kotoba-memory", 0), 0u);
}

} // namespace
} // namespace e2e
