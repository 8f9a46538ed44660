// talk as its user sees it: a UTF-8 terminal of 80x24, the clock frozen where the
// time decides what is shown.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/startup_messages.h"

namespace e2e {
namespace {

// Runs talk in an emulated terminal on a freshly seeded scratch dictionary and checks rows,
// cursor, terminal mode, exit status and the dictionary files. An interactive test launches talk,
// waits until the first line is awaited, types keys and waits for the screen they should lead to.
// Waiting between the steps matters because talk draws at its own pace in another process. Mode
// and files are compared after the exit with the initial mode and with the bytes the fixture read
// before the launch. Failing starts and piped input skip the typing and wait for the exit
// directly.
constexpr char kTalkCommand[] = "$ talk\r\n"; // what the terminal showed before talk

// Shown when the session learned no word; a test that teaches one cannot use awaitFarewell, which
// compares the whole row with this text.
std::string farewell() { return utf8(u8"新しい 言葉 は 無かった。じゃ さよなら"); }

std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

class TalkTest : public ::testing::Test {
protected:
  // A failed ASSERT in here makes GoogleTest skip the test body, so no test runs on a
  // half-prepared folder. The two files are read back after seeding to serve as the reference for
  // tests that expect them unchanged.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty()) << "no temporary directory";
    ASSERT_EQ(seedDictionary(dir_.path()), "");
    installExclusionFile(dir_.path());
    seededSentences_ = readFile(dir_ / "BUN.DAT");
    seededWords_ = readFile(dir_ / "MATRIX.DAT");
  }

  std::unique_ptr<TerminalSession> start(const Launch& launch) {
    auto session = std::make_unique<TerminalSession>(launch);
    // EXPECT instead of ASSERT, because ASSERT returns without a value and this function has to
    // return the session.
    EXPECT_EQ(session->startError(), "");
    return session;
  }
  std::unique_ptr<TerminalSession> startTalk(const std::string& frozenTime = kAfternoon) {
    return start(talkLaunch(dir_.path(), frozenTime));
  }

  // The screen is drawn, the greeting shown and the first line awaited.
  static ::testing::AssertionResult awaitFirstLine(TerminalSession& talk) {
    // All three signs are polled together, since one of them alone may already hold while the
    // screen is half drawn. Returning an AssertionResult lets the calling test stop by ASSERT_TRUE
    // and still print the screen.
    if (talk.waitFor([&] {
          return talk.row(20) == kSeparatorRow && !talk.row(16).empty() &&
                 talk.cursor() == Position{21, 1};
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no first line awaited:\n" << talk.screen();
  }

  static ::testing::AssertionResult awaitInput(TerminalSession& talk, const std::string& text,
                                               int cursorColumn) {
    // Text and cursor must match at the same moment. Columns count from 1 and a kana takes two, so
    // ねこ leaves the cursor at column 5.
    if (talk.waitFor([&] {
          return talk.row(21) == text && talk.cursor() == Position{21, cursorColumn};
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "input row is not \"" << text << "\" with the cursor at column "
                                         << cursorColumn << ":\n" << talk.screen();
  }

  static ::testing::AssertionResult awaitFarewell(TerminalSession& talk) {
    // The cursor has to be at the start of row 23, below the input row, so that later output does
    // not overwrite the conversation.
    if (talk.waitFor([&] { return talk.row(16) == farewell() && talk.cursor() == Position{23, 1}; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no farewell:\n" << talk.screen();
  }

  ScratchFolder dir_;
  std::string seededSentences_;
  std::string seededWords_;
};

TEST_F(TalkTest, DrawsTheFixedScreen) {
  auto talk = startTalk();
  ASSERT_TRUE(awaitFirstLine(*talk));
  // The vector counts from 0 and the rows from 1, hence the row - 1 below.
  std::vector<std::string> expected = screenRows(utf8(u8"３時　大須ういろうの時間"), "");
  for (int row = 1; row <= static_cast<int>(expected.size()); ++row) {
    EXPECT_EQ(talk->row(row), expected[row - 1]) << "row " << row;
  }
  // Position and width are checked by cell as well: a blank at column 30, then a character that
  // starts at column 31 and covers two columns.
  EXPECT_EQ(talk->cellText(2, 30), " ");
  EXPECT_EQ(talk->cellText(2, 31), utf8(u8"ル"));
  EXPECT_EQ(talk->cellWidth(2, 31), 2);
  EXPECT_TRUE(isRawMode(talk->mode()));
}

struct GreetingCase {
  const char* time;
  // A view is enough here, because the cases are built from string literals, which live as long as
  // the program.
  std::u8string_view greeting;
};
void PrintTo(const GreetingCase& test, std::ostream* out) { *out << test.time; }

class GreetingTest : public TalkTest, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(GreetingTest, ShowsTheMessageOfTheHour) {
  auto talk = startTalk(GetParam().time);
  ASSERT_TRUE(awaitFirstLine(*talk));
  EXPECT_EQ(talk->row(16), utf8(GetParam().greeting));
}

// The last second before midnight still belongs to the old day, and five minutes after midnight
// the new day has its own message.
INSTANTIATE_TEST_SUITE_P(FrozenClock, GreetingTest,
                         ::testing::Values(GreetingCase{"2026-12-20 15:20:00", u8"３時　大須ういろうの時間"},
                                           GreetingCase{"2026-12-21 00:05:00", u8"日付が変わったわ"},
                                           GreetingCase{"2026-12-20 23:59:59", u8"１日の終わり"}));

// Each step types keys and then expects the input row and the cursor column.
struct EditStep {
  std::string keys;
  std::u8string_view row;
  int cursorColumn;
};

TEST_F(TalkTest, EchoesAndErasesCharactersByTheirColumns) {
  const std::string erase = "\x7f"; // the terminal's VERASE
  // The steps build on one another: a row is the result of all keys typed so far, so a step cannot
  // be moved or removed alone. In the last one, two erases empty ねこ, the third changes nothing,
  // and the letter lands in column 1 with the cursor at 2.
  const std::vector<EditStep> steps = {
      {utf8(u8"ねこ"), u8"ねこ", 5},
      {erase, u8"ね", 3},
      {utf8(u8"※"), u8"ね※", 5}, // drawn one column wide, padded to two
      {erase, u8"ね", 3},
      {utf8(u8"①"), u8"ね①", 5},
      {erase, u8"ね", 3},
      {"\x1b", u8"ね?", 4}, // ESC is kept, shown as a mark
      {erase, u8"ね", 3},
      {"\x03\t\x1a\n" + utf8(u8"こ"), u8"ねこ", 5}, // other control keys are dropped
      {erase + erase + erase + "a", u8"a", 2},     // the third erase finds an empty line
  };
  auto talk = startTalk();
  ASSERT_TRUE(awaitFirstLine(*talk));
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    talk->type(steps[i].keys);
    // The wait comes before the next keys are typed; otherwise the states in between could pass
    // unseen.
    ASSERT_TRUE(awaitInput(*talk, utf8(steps[i].row), steps[i].cursorColumn));
    if (i == 0) {
      EXPECT_EQ(talk->cellWidth(21, 1), 2);
      EXPECT_EQ(talk->cellWidth(21, 3), 2);
    }
    // The mark fills one cell and a blank fills the next. The erase in the following step has to
    // take both back, from column 5 to column 3.
    if (i == 2) {
      EXPECT_EQ(talk->cellText(21, 3), utf8(u8"※"));
      EXPECT_EQ(talk->cellWidth(21, 3), 1);
      EXPECT_EQ(talk->cellText(21, 4), " ");
    }
  }
  // A default Ending is what a zero wait gives while talk is still running. The Ctrl-C was typed
  // in the ninth step, as \x03.
  EXPECT_EQ(talk->waitExit(0), Ending{}) << "Ctrl-C must be a key, not the end";
}

struct LimitCase {
  const char* name;
  std::string keys;
  std::string row; // UTF-8
  // Counts from 1, so a full line of 68 columns puts the cursor at 69.
  int cursorColumn;
};
void PrintTo(const LimitCase& test, std::ostream* out) { *out << test.name; }

class LineLimitTest : public TalkTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LineLimitTest, KeepsTheLineWithinSixtyEightBytes) {
  auto talk = startTalk();
  ASSERT_TRUE(awaitFirstLine(*talk));
  talk->type(GetParam().keys);
  EXPECT_TRUE(awaitInput(*talk, GetParam().row, GetParam().cursorColumn));
}

// The limit counts two bytes for a kana, not its three in UTF-8. Thirty-four ね fill the 68 bytes,
// the 35th is refused, and the erase leaves 33, with the cursor at 2 * 33 + 1 = 67. After 67
// letters one byte is free: ね needs two and is dropped, b fits. In the full line b is dropped, the
// erase makes room and c takes the last place.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineLimitTest,
    ::testing::Values(
        // The 35th character is refused: one erase leaves 33.
        LimitCase{"ThirtyFiveWide", repeated(utf8(u8"ね"), 35) + "\x7f", repeated(utf8(u8"ね"), 33), 67},
        // A double-byte character does not fit into the last byte; a letter does.
        LimitCase{"WideIntoLastByte", std::string(67, 'a') + utf8(u8"ね") + "b",
                  std::string(67, 'a') + "b", 69},
        // A full line drops a letter but still erases.
        LimitCase{"FullLine", std::string(68, 'a') + "b\x7f" + "c", std::string(67, 'a') + "c", 69}),
    [](const auto& test) { return std::string(test.param.name); });

// A line of one word never yields a keyword; the frozen second picks the fallback reply.
class FallbackTest : public TalkTest, public ::testing::WithParamInterface<int> {};

TEST_P(FallbackTest, AnswersAOneWordLineWithTheReplyOfTheSecond) {
  const std::u8string_view replies[] = {u8"よく わからない", u8"・・・", u8"そうね", u8"なら そうすれば",
                                        u8"そう ？"};
  const int second = GetParam();
  // The number is appended after a 0, which gives a valid time only for a single digit. Second 3
  // makes 15:20:03 and expects replies[3].
  auto talk = startTalk("2026-12-20 15:20:0" + std::to_string(second));
  ASSERT_TRUE(awaitFirstLine(*talk));
  talk->type(utf8(u8"こんにちは") + "\r");
  // An empty input row with the cursor back at its start shows that talk is ready for the next
  // line; the Enter below is then read as an empty line and ends the session.
  ASSERT_TRUE(talk->waitFor([&] {
    return talk->row(16) == utf8(replies[second]) && talk->row(21).empty() &&
           talk->cursor() == Position{21, 1};
  })) << talk->screen();
  talk->type("\r");
  EXPECT_TRUE(awaitFarewell(*talk));
  EXPECT_EQ(talk->waitExit(), Ending::exited(0));
}

// The upper end is excluded: seconds 0 to 4, one for each entry of replies.
INSTANTIATE_TEST_SUITE_P(FrozenClock, FallbackTest, ::testing::Range(0, 5));

TEST_F(TalkTest, EmptyFirstLineSaysFarewellAndRestoresTheTerminal) {
  auto talk = startTalk();
  ASSERT_TRUE(awaitFirstLine(*talk));
  EXPECT_TRUE(isRawMode(talk->mode()));
  talk->type("\r");
  EXPECT_TRUE(awaitFarewell(*talk));
  EXPECT_EQ(talk->waitExit(), Ending::exited(0));
  // Compared after the exit, when talk has had its last chance to put the mode back.
  EXPECT_EQ(sttyForm(talk->mode()), sttyForm(talk->initialMode()));
  EXPECT_EQ(readFile(dir_ / "BUN.DAT"), seededSentences_);
  EXPECT_EQ(readFile(dir_ / "MATRIX.DAT"), seededWords_);
}

TEST_F(TalkTest, SttyShowsTheSameModeBeforeAndAfter) {
  Launch launch = talkLaunch(dir_.path(), kAfternoon);
  // The word after the script becomes $0, so the shell starts talk by it. The status is saved at
  // once because the second stty would overwrite $?, and the final exit hands it on to waitExit.
  launch.arguments = {"/bin/sh", "-c", "stty -g > before; \"$0\"; status=$?; stty -g > after; exit $status",
                      KOTOBA_TALK_PATH};
  auto shell = start(launch);
  ASSERT_TRUE(awaitFirstLine(*shell));
  shell->type("\r");
  EXPECT_TRUE(awaitFarewell(*shell));
  EXPECT_EQ(shell->waitExit(), Ending::exited(0));
  const std::string before = readFile(dir_ / "before");
  // Without this check, two empty results of a failing stty would compare equal and the test would
  // pass.
  EXPECT_NE(before, "");
  EXPECT_EQ(readFile(dir_ / "after"), before);
}

// Every catchable signal whose default action ends the process, the core-dumping ones
// among them (with no core file written here).
class EndingSignalTest : public TalkTest, public ::testing::WithParamInterface<int> {
protected:
  void SetUp() override {
    TalkTest::SetUp();
    // The limit is set in the test process and inherited by the talk started later, so it has to
    // come before the launch. It lowers the hard limit too and therefore stays in force for the
    // rest of this test process.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
  }
};

TEST_P(EndingSignalTest, RestoresTheModeAndEndsBySignal) {
  auto talk = startTalk();
  ASSERT_TRUE(awaitFirstLine(*talk));
  // If raw mode had never been set, the comparison after the signal would hold without anything
  // being restored.
  ASSERT_TRUE(isRawMode(talk->mode()));
  talk->sendSignal(GetParam());
  // talk must die by the same signal, not exit with a status of its own, so that its parent sees
  // the true cause.
  EXPECT_EQ(talk->waitExit(), Ending::signaled(GetParam()));
  EXPECT_EQ(sttyForm(talk->mode()), sttyForm(talk->initialMode()));
}

// SIGKILL and SIGSTOP are absent because no process can catch them. The test names come from the
// signal names without their prefix, such as HUP.
INSTANTIATE_TEST_SUITE_P(FromOutside, EndingSignalTest,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGSEGV,
                                           SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP),
                         [](const auto& test) { return std::string(sigabbrev_np(test.param)); });

TEST_F(TalkTest, StopGivesTheModeBackAndContinueTypesRawAgain) {
  auto talk = startTalk();
  ASSERT_TRUE(awaitFirstLine(*talk));
  talk->sendSignal(SIGTSTP);
  // Both conditions are awaited together: being stopped is not enough, as the shell would get the
  // terminal back in the wrong mode.
  ASSERT_TRUE(talk->waitFor([&] {
    return talk->isStopped() && sttyForm(talk->mode()) == sttyForm(talk->initialMode());
  })) << "stopped: " << talk->isStopped() << ", mode " << sttyForm(talk->mode());
  talk->sendSignal(SIGCONT);
  // Keys are typed only after raw mode is back; before that the terminal itself would echo them
  // and hold them until the end of the line.
  ASSERT_TRUE(talk->waitFor([&] { return !talk->isStopped() && isRawMode(talk->mode()); }));
  talk->type(utf8(u8"ねこ"));
  EXPECT_TRUE(awaitInput(*talk, utf8(u8"ねこ"), 5));
  talk->type("\r");
  // The reply to a one-word line, the same one that FallbackTest expects for second 0.
  ASSERT_TRUE(talk->waitFor([&] { return talk->row(21).empty() && talk->row(16) == utf8(u8"よく わからない"); }))
      << talk->screen();
  talk->type("\r");
  EXPECT_TRUE(awaitFarewell(*talk));
  EXPECT_EQ(talk->waitExit(), Ending::exited(0));
  EXPECT_EQ(sttyForm(talk->mode()), sttyForm(talk->initialMode()));
}

struct StartupFailure {
  const char* name;
  // Receives the scratch folder and damages it just before the launch; the path is not known when
  // the cases are built.
  std::function<void(const std::string&)> prepare;
  StartupMessage message;
};
void PrintTo(const StartupFailure& test, std::ostream* out) { *out << test.name; }

class StartupFailureTest : public TalkTest, public ::testing::WithParamInterface<StartupFailure> {};

// BUN.DAT ends in a torn record: a start that fails must not even repair it. The
// message stands as it always did, and one English line follows it.
TEST_P(StartupFailureTest, PrintsTheMessageAndLeavesTheScreenAlone) {
  writeFile(dir_ / "BUN.DAT", seededSentences_ + std::string(30, 'x'));
  int holder = -1; // another talk, as far as the lock is concerned
  GetParam().prepare(dir_.path());
  // The lock must be held until talk has ended, longer than a prepare function runs, so this case
  // is recognised by its name and its own prepare does nothing. The name is turned into a
  // std::string because comparing two char pointers would compare addresses.
  if (GetParam().name == std::string("SentenceFileInUse")) {
    // O_CLOEXEC keeps the descriptor, and with it the lock, from being passed on to the talk
    // started below. LOCK_NB makes a lock that is already taken fail the test instead of hanging
    // it.
    holder = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); // the memory lock
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  }
  // Read after prepare, so that a later difference can only come from the run of talk.
  const std::string sentencesBefore = readFile(dir_ / "BUN.DAT");
  Launch launch = talkLaunch(dir_.path(), kAfternoon);
  // Gives the screen something to lose: row 1 must still show the command after the failure.
  launch.shownBefore = kTalkCommand;
  auto talk = start(launch);
  EXPECT_EQ(talk->waitExit(), Ending::exited(255));
  if (holder >= 0) ::close(holder);
  EXPECT_EQ(talk->row(1), "$ talk") << talk->screen();
  EXPECT_EQ(talk->row(2), "");
  EXPECT_EQ(talk->row(3), utf8(GetParam().message.headline.utf8));
  // The last thing written: the English line, then the line end.
  const std::string english = GetParam().message.detail;
  std::string written = talk->transcript();
  written.erase(written.find_last_not_of("\r\n") + 1);
  // The min keeps the start position from wrapping below zero when less was written than expected:
  // with 10 bytes written and 40 expected it is 10 - 10 = 0, and the comparison fails cleanly
  // instead of substr throwing.
  EXPECT_EQ(written.substr(written.size() - std::min(written.size(), english.size())), english);
  // A line wider than the window wraps onto a second row.
  std::string firstRow = english.substr(0, TerminalSession::kColumns);
  // A blank at the point of the wrap leaves no trace in the text of the row, so it is cut from the
  // expectation too.
  firstRow.erase(firstRow.find_last_not_of(' ') + 1);
  EXPECT_EQ(talk->row(4), firstRow);
  // The English line starts on row 4. Up to 80 columns it ends there and the cursor goes to row 5;
  // with 100 it also fills part of row 5 and the cursor goes to row 6. A message of more than two
  // rows would need another case.
  EXPECT_EQ(talk->cursor(),
            (Position{english.size() > static_cast<size_t>(TerminalSession::kColumns) ? 6 : 5, 1}));
  EXPECT_EQ(talk->transcript().find("\x1b[2J"), std::string::npos) << "the screen was cleared";
  for (int row = 1; row <= TerminalSession::kRows; ++row) EXPECT_NE(talk->row(row), kSeparatorRow);
  EXPECT_EQ(readFile(dir_ / "BUN.DAT"), sentencesBefore);
  EXPECT_EQ(sttyForm(talk->mode()), sttyForm(talk->initialMode()));
}

INSTANTIATE_TEST_SUITE_P(
    MissingFiles, StartupFailureTest,
    ::testing::Values(
        StartupFailure{"NoExclusionFile",
                       [](const std::string& dir) { removeFile(dir + "/JYOGAI.TNG"); },
                       kNoExclusionFile},
        StartupFailure{"EmptyExclusionFile",
                       [](const std::string& dir) { writeFile(dir + "/JYOGAI.TNG", ""); },
                       kEmptyExclusionFile},
        StartupFailure{"ExclusionFileIsAFolder",
                       [](const std::string& dir) {
                         // The file has to go first, since mkdir fails on a name that exists.
                         removeFile(dir + "/JYOGAI.TNG");
                         ::mkdir((dir + "/JYOGAI.TNG").c_str(), 0700);
                       },
                       kExclusionFolder},
        StartupFailure{"NoSentenceFile",
                       [](const std::string& dir) { removeFile(dir + "/BUN.DAT"); },
                       kNoSentenceFile},
        StartupFailure{"NoPair",
                       [](const std::string& dir) {
                         removeFile(dir + "/BUN.DAT");
                         removeFile(dir + "/MATRIX.DAT");
                       },
                       kNoPair},
        StartupFailure{"SentenceFileInUse", [](const std::string&) {}, kMemoryInUseMessage},
        StartupFailure{"NoIndexFile",
                       [](const std::string& dir) { removeFile(dir + "/MATRIX.DAT"); },
                       kNoIndexFile},
        StartupFailure{"IndexFileIsAFolder",
                       [](const std::string& dir) {
                         // Removed first for the same reason as the exclusion file above.
                         removeFile(dir + "/MATRIX.DAT");
                         ::mkdir((dir + "/MATRIX.DAT").c_str(), 0700);
                       },
                       kIndexFolder}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TalkTest, StartCutsTornRecordsAway) {
  // Five whole sentences and 30 bytes of a sixth, 370 bytes in all, must shrink to 340. The index
  // gets 45 bytes of a 46-byte record, one short of complete, and must return to its seeded
  // length.
  writeFile(dir_ / "BUN.DAT", seededSentences_.substr(0, 5 * 68) + std::string(30, 'x'));
  writeFile(dir_ / "MATRIX.DAT", seededWords_ + std::string(45, 'x'));
  auto talk = startTalk();
  ASSERT_TRUE(awaitFirstLine(*talk));
  talk->type("\r");
  EXPECT_TRUE(awaitFarewell(*talk));
  EXPECT_EQ(talk->waitExit(), Ending::exited(0));
  EXPECT_EQ(readFile(dir_ / "BUN.DAT"), seededSentences_.substr(0, 340));
  EXPECT_EQ(readFile(dir_ / "MATRIX.DAT"), seededWords_);
}

// From a file, LF and CR LF end a line and the end of the input is an empty line.
TEST_F(TalkTest, ReadsLinesFromAPipeUntilItsEnd) {
  const std::u8string_view lines[] = {u8"こんにちは", u8"ありがとう", u8"おやすみ"};
  Launch launch = talkLaunch(dir_.path(), kAfternoon);
  // The three lines end in three ways: by LF, by CR LF, and by the end of the input with no line
  // end at all.
  launch.standardInput = utf8(lines[0]) + "\n" + utf8(lines[1]) + "\r\n" + utf8(lines[2]);
  auto talk = start(launch);
  // No pacing is needed with a pipe, so the test waits for the exit and then looks at the final
  // screen and the transcript.
  EXPECT_EQ(talk->waitExit(), Ending::exited(0));
  EXPECT_EQ(talk->row(16), farewell()) << talk->screen();
  EXPECT_EQ(talk->cursor(), (Position{23, 1}));
  // Every line was echoed in turn before the farewell came.
  size_t from = 0;
  for (std::u8string_view line : lines) {
    // The search resumes where the previous line was found, so the echoes must appear in the order
    // of the input. The final screen could not show this, because the input row is cleared after a
    // line.
    const size_t at = talk->transcript().find(utf8(line), from);
    ASSERT_NE(at, std::string::npos) << "not echoed: " << utf8(line);
    from = at;
  }
  EXPECT_NE(talk->transcript().find(farewell(), from), std::string::npos);
  EXPECT_EQ(sttyForm(talk->mode()), sttyForm(talk->initialMode()));
}

} // namespace
} // namespace e2e
