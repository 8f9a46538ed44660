// seeddict on a UTF-8 terminal and through a pipe.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"

namespace e2e {
namespace {

// Runs seeddict in a scratch directory, on a terminal or with its answers piped in, and checks
// both what it prints and which files it leaves. Each test gets a second directory, filled by a
// run that had nothing to overwrite, and a replaced dictionary must match that one byte for byte.
// The overwrite tests first plant short marker texts as the two data files, so a kept file and a
// rewritten one can't be confused. Questions and results are counted as rows on the emulated
// screen.
const std::string kSuccess = "Making of a dictionary was successful";
const std::string kOldSentences = "old sentences";
const std::string kOldWords = "old words";

std::string notice() { return utf8(u8"ファイルが既に存在しています。"); }
std::string prompt() { return utf8(u8"上書きしますか？(y/n)>"); }

// Rows count from 1. The prompt stays on screen after an answer, so the count grows with each
// repeated question.
int rowsStartingWith(const TerminalSession& session, const std::string& text) {
  int count = 0;
  for (int row = 1; row <= TerminalSession::kRows; ++row) {
    if (session.row(row).starts_with(text)) ++count;
  }
  return count;
}

// The result follows the prompt on its row when the answer came from a pipe.
int rowsContaining(const TerminalSession& session, const std::string& text) {
  int count = 0;
  for (int row = 1; row <= TerminalSession::kRows; ++row) {
    if (session.row(row).find(text) != std::string::npos) ++count;
  }
  return count;
}

class SeeddictTest : public ::testing::Test {
protected:
  // A failed ASSERT here makes gtest skip the test body, so no test compares against a missing
  // reference.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty()) << "no temporary directory";
    ASSERT_FALSE(reference_.path().empty()) << "no temporary directory";
    ASSERT_EQ(seedDictionary(reference_.path()), "");
  }

  void writeOldFiles() {
    writeFile(dir_ / "BUN.DAT", kOldSentences);
    writeFile(dir_ / "MATRIX.DAT", kOldWords);
  }
  void expectOldFiles() {
    EXPECT_EQ(readFile(dir_ / "BUN.DAT"), kOldSentences);
    EXPECT_EQ(readFile(dir_ / "MATRIX.DAT"), kOldWords);
  }
  // This shows that overwriting equals a first run, with nothing of the old files left over. It
  // doesn't judge the contents themselves, as both sides come from seeddict.
  void expectFreshFiles() {
    EXPECT_EQ(readFile(dir_ / "BUN.DAT"), readFile(reference_ / "BUN.DAT"));
    EXPECT_EQ(readFile(dir_ / "MATRIX.DAT"), readFile(reference_ / "MATRIX.DAT"));
  }

  ScratchFolder dir_;
  ScratchFolder reference_; // what a run in an empty directory writes
};

TEST_F(SeeddictTest, WritesFreshFilesWithoutAskingInAnEmptyDirectory) {
  Launch launch = seeddictLaunch(dir_.path());
  launch.standardInput = "";
  TerminalSession seeddict(launch);
  ASSERT_EQ(seeddict.startError(), "");
  EXPECT_EQ(seeddict.waitExit(), Ending::exited(0));
  EXPECT_EQ(rowsContaining(seeddict, kSuccess), 1) << seeddict.screen();
  EXPECT_EQ(rowsStartingWith(seeddict, notice()), 0);
  EXPECT_EQ(readFile(dir_ / "BUN.DAT").size(), 8u * 68);
  EXPECT_EQ(readFile(dir_ / "MATRIX.DAT").size(), 61u * 46);
  EXPECT_FALSE(fileExists(dir_ / "JYOGAI.TNG"));
}

TEST_F(SeeddictTest, AsksOnTheTerminalUntilTheAnswerIsYes) {
  writeOldFiles();
  TerminalSession seeddict(seeddictLaunch(dir_.path()));
  ASSERT_EQ(seeddict.startError(), "");
  ASSERT_TRUE(seeddict.waitFor([&] {
    return rowsStartingWith(seeddict, notice()) == 1 && rowsStartingWith(seeddict, prompt()) == 1;
  })) << seeddict.screen();
  EXPECT_EQ(seeddict.row(2), notice());
  EXPECT_EQ(seeddict.row(3), prompt());

  // One question for the x, one for the end of its line.
  seeddict.type("x\r");
  // Waiting for the third question means both bytes have been handled before the files are
  // checked: 1 at the start, 1 for x, 1 for the line end.
  ASSERT_TRUE(seeddict.waitFor([&] {
    return rowsStartingWith(seeddict, notice()) == 3 && rowsStartingWith(seeddict, prompt()) == 3;
  })) << seeddict.screen();
  expectOldFiles();

  seeddict.type("y\r");
  EXPECT_TRUE(seeddict.waitFor([&] { return rowsContaining(seeddict, kSuccess) == 1; }))
      << seeddict.screen();
  EXPECT_EQ(seeddict.waitExit(), Ending::exited(0));
  expectFreshFiles();
}

struct PipedAnswer {
  const char* name;
  std::string input;
  Ending ending;
  // Kept apart from the ending because status 0 covers both a refusal and a replacement.
  bool replaced;
};
void PrintTo(const PipedAnswer& answer, std::ostream* out) { *out << answer.name; }

class PipedAnswerTest : public SeeddictTest, public ::testing::WithParamInterface<PipedAnswer> {};

TEST_P(PipedAnswerTest, DecidesByTheFirstLetterOfALine) {
  writeOldFiles();
  Launch launch = seeddictLaunch(dir_.path());
  launch.standardInput = GetParam().input;
  TerminalSession seeddict(launch);
  ASSERT_EQ(seeddict.startError(), "");
  EXPECT_EQ(seeddict.waitExit(), GetParam().ending);
  // At least one, since the number of questions depends on the input: n settles it at the first,
  // while maybe needs three.
  EXPECT_GE(rowsStartingWith(seeddict, notice()), 1) << seeddict.screen();
  if (GetParam().replaced) {
    EXPECT_EQ(rowsContaining(seeddict, kSuccess), 1) << seeddict.screen();
    expectFreshFiles();
  } else {
    EXPECT_EQ(rowsContaining(seeddict, kSuccess), 0) << seeddict.screen();
    expectOldFiles();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PipedAnswerTest,
    ::testing::Values(PipedAnswer{"No", "n\n", Ending::exited(0), false},
                      PipedAnswer{"NoAnswer", "", Ending::exited(1), false},
                      PipedAnswer{"OtherThenYes", "x\r\nyes\n", Ending::exited(0), true},
                      // A byte at a time: m and a ask again, y replaces.
                      PipedAnswer{"MaybeIsYes", "maybe\n", Ending::exited(0), true}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace e2e
