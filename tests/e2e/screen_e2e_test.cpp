// talk's screen when the terminal loses it: resized windows, too small windows, a stop
// and a continue, Ctrl-L, terminals that draw ambiguous-width characters two columns
// wide, and the plain transcript when the screen is no terminal. After each event the
// learning files must be byte for byte those of the same keys without it.

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/startup_messages.h"

namespace e2e {
namespace {

const std::string kErase = "\x7f"; // the terminal's VERASE

// One conversation: a line asked about, its answer learned, then the end.
const std::string kFirstHalf = utf8(u8"ねこ が");
const std::string kSecondHalf = utf8(u8" すき") + "\r";
const std::string kRest = utf8(u8"ねこ です") + "\r\r";
const std::string kQuestion = utf8(u8"「ねこ」 って なに ？");
const std::string kFarewell = utf8(u8"覚えた新しい 言葉 は 1 個 。じゃ さよなら");

std::string noSpaces(const std::string& text) {
  std::string kept;
  for (char byte : text) {
    if (byte != ' ') kept += byte;
  }
  return kept;
}

struct MemoryBytes {
  std::string sentences;
  std::string words;
  bool operator==(const MemoryBytes&) const = default;
};

class ScreenTest : public ::testing::Test {
protected:
  void SetUp() override { prepare(dir_); }

  static void prepare(const ScratchFolder& dir) {
    ASSERT_FALSE(dir.path().empty()) << "no temporary directory";
    ASSERT_EQ(seedDictionary(dir.path()), "");
    installExclusionFile(dir.path());
  }

  static MemoryBytes filesIn(const ScratchFolder& dir) {
    return {readFile(dir / "BUN.DAT"), readFile(dir / "MATRIX.DAT")};
  }

  // The same keys in a fresh memory, typed into a plain 80x24 terminal without any event.
  static MemoryBytes filesWithoutEvents(const std::string& keys) {
    ScratchFolder other;
    prepare(other);
    TerminalSession talk(talkLaunch(other.path(), kAfternoon));
    EXPECT_TRUE(talk.waitFor([&] { return talk.cursor() == Position{21, 1}; })) << talk.screen();
    talk.type(keys);
    EXPECT_EQ(talk.waitExit(), Ending::exited(0)) << talk.screen();
    return filesIn(other);
  }

  std::unique_ptr<TerminalSession> start(const Launch& launch) {
    auto session = std::make_unique<TerminalSession>(launch);
    EXPECT_EQ(session->startError(), "");
    return session;
  }
  std::unique_ptr<TerminalSession> startTalk(int rows = 24, int columns = 80) {
    Launch launch = talkLaunch(dir_.path(), kAfternoon);
    launch.rows = rows;
    launch.columns = columns;
    return start(launch);
  }

  // Every fixed row in place, the reply row, the typed line, the cursor after it, and
  // nothing below.
  static bool showsScreen(const TerminalSession& talk, const std::string& reply,
                          const std::string& input, int cursorColumn) {
    const std::vector<std::string> fixed = screenRows(reply, input);
    for (int row = 1; row <= talk.rows(); ++row) {
      const std::string expected = row <= static_cast<int>(fixed.size()) ? fixed[row - 1] : "";
      if (talk.row(row) != expected) return false;
    }
    return talk.cursor() == Position{21, cursorColumn};
  }

  static ::testing::AssertionResult awaitScreen(TerminalSession& talk, const std::string& reply,
                                                const std::string& input, int cursorColumn) {
    if (talk.waitFor([&] { return showsScreen(talk, reply, input, cursorColumn); })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "not the screen with reply \"" << reply << "\" and input \""
                                         << input << "\" (cursor column " << cursorColumn << "):\n"
                                         << talk.screen();
  }

  // The notice in both languages, whole (though maybe wrapped), from the first row on.
  static bool showsNotice(const TerminalSession& talk) {
    const std::string size = std::to_string(talk.columns()) + "x" + std::to_string(talk.rows());
    std::string all;
    for (int row = 1; row <= talk.rows(); ++row) {
      if (talk.row(row) == kSeparatorRow) return false;
      all += talk.row(row);
    }
    return noSpaces(all) == noSpaces(utf8(u8"画面を 80x23 以上に広げてください（いま ") + size +
                                     utf8(u8"）") + "Please make the window at least 80x23 (now " +
                                     size + ")" + utf8(u8"Enter キーで会話を終了します") +
                                     "Press Enter to end the conversation");
  }

  static ::testing::AssertionResult awaitNotice(TerminalSession& talk) {
    if (talk.waitFor([&] { return showsNotice(talk); })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no notice for " << talk.columns() << "x" << talk.rows()
                                         << ":\n" << talk.screen();
  }

  // The rest of the line, the answer and the end, after which the files must be those of
  // the same keys without any event.
  void finishConversation(TerminalSession& talk, bool secondHalfTyped = false) {
    if (!secondHalfTyped) talk.type(kSecondHalf);
    ASSERT_TRUE(awaitScreen(talk, kQuestion, "", 1));
    talk.type(kRest);
    EXPECT_EQ(talk.waitExit(), Ending::exited(0)) << talk.screen();
    EXPECT_EQ(talk.row(16), kFarewell);
    EXPECT_EQ(talk.cursor(), (Position{23, 1}));
    EXPECT_TRUE(filesIn(dir_) == filesWithoutEvents(kFirstHalf + kSecondHalf + kRest));
  }

  std::string greeting() const { return utf8(u8"３時　大須ういろうの時間"); }

  ScratchFolder dir_;
};

struct ResizeCase {
  const char* name;
  int startColumns;
  int startRows;
  int toColumns;
  int toRows;
};
void PrintTo(const ResizeCase& test, std::ostream* out) { *out << test.name; }

bool fits(int columns, int rows) { return columns >= 80 && rows >= 23; }

class ResizeTest : public ScreenTest, public ::testing::WithParamInterface<ResizeCase> {};

// Keys typed while the notice stands, none of them Enter: text, a character, Ctrl-C,
// Ctrl-D, Ctrl-\, Ctrl-L, Escape, a cursor key and the erase character.
const std::string kDroppedKeys = utf8(u8"いぬ x") + "\x03\x04\x1c\x0c\x1b\x1b[D" + kErase;

// Half a line typed at the start size (when the screen is there), the window resized, the
// line finished. In a window too small, at the start or after the resize, the keys typed
// while the notice stands are dropped: once the window is large enough the screen is
// drawn whole with the line typed before the notice, and none of them is replayed.
TEST_P(ResizeTest, RedrawsWithWhatWasTypedAndDropsTheNoticesKeys) {
  const ResizeCase& test = GetParam();
  auto talk = startTalk(test.startRows, test.startColumns);
  if (!fits(test.startColumns, test.startRows)) {
    ASSERT_TRUE(awaitNotice(*talk));
    talk->type(kDroppedKeys);
    talk->waitFor([] { return false; }, 300);
    ASSERT_TRUE(showsNotice(*talk)) << "a key was taken while the notice stood:\n" << talk->screen();
    talk->resize(test.toRows, test.toColumns);
    ASSERT_TRUE(awaitScreen(*talk, greeting(), "", 1));
    talk->type(kFirstHalf);
    ASSERT_TRUE(awaitScreen(*talk, greeting(), kFirstHalf, 8));
    finishConversation(*talk);
    return;
  }
  ASSERT_TRUE(awaitScreen(*talk, greeting(), "", 1));
  talk->type(kFirstHalf);
  ASSERT_TRUE(awaitScreen(*talk, greeting(), kFirstHalf, 8));

  talk->resize(test.toRows, test.toColumns);
  if (fits(test.toColumns, test.toRows)) {
    ASSERT_TRUE(awaitScreen(*talk, greeting(), kFirstHalf, 8));
    finishConversation(*talk);
    return;
  }
  ASSERT_TRUE(awaitNotice(*talk));
  talk->type(kDroppedKeys);
  talk->waitFor([] { return false; }, 300);
  ASSERT_TRUE(showsNotice(*talk)) << "a key was taken while the notice stood:\n" << talk->screen();
  talk->resize(24, 80);
  ASSERT_TRUE(awaitScreen(*talk, greeting(), kFirstHalf, 8));
  finishConversation(*talk);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ResizeTest,
    ::testing::Values(ResizeCase{"Grows", 80, 24, 120, 40},
                      ResizeCase{"ShrinksBelowAndBack", 80, 24, 60, 20},
                      ResizeCase{"LosesOneRow", 80, 23, 80, 22},
                      ResizeCase{"SmallAtTheStart", 60, 20, 80, 24},
                      ResizeCase{"SeventyByTwentyAtTheStart", 70, 20, 80, 24},
                      ResizeCase{"NarrowNoticeWraps", 24, 12, 80, 23},
                      ResizeCase{"OneColumnShort", 79, 30, 100, 30}),
    [](const auto& test) { return std::string(test.param.name); });

// Enter in the notice ends the conversation as an empty line does: the window cleared and
// the farewell written as one line, as the transcript writes it, with the new words of
// the run; status 0. The line typed before the notice and the keys typed in it are not
// learned: the files are those of the same conversation ended by an empty line.
TEST_F(ScreenTest, EnterInTheNoticeEndsTheConversationWithTheFarewellLine) {
  struct Case {
    const char* name;
    bool smallAtTheStart;
    std::string before;     // typed on the screen before the window shrinks
    std::string sameEnding; // the keys of the same conversation without the notice
    std::string farewell;
  };
  const Case cases[] = {
      {"at the start", true, "", "\r", utf8(u8"新しい 言葉 は 無かった。じゃ さよなら")},
      {"after a word learned", false, kFirstHalf + kSecondHalf + utf8(u8"ねこ です") + "\r" + kFirstHalf,
       kFirstHalf + kSecondHalf + utf8(u8"ねこ です") + "\r\r", kFarewell},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    prepare(dir);
    const MemoryBytes seeded = filesIn(dir);
    Launch launch = talkLaunch(dir.path(), kAfternoon);
    if (c.smallAtTheStart) {
      launch.rows = 20;
      launch.columns = 70;
    }
    TerminalSession talk(launch);
    ASSERT_EQ(talk.startError(), "");
    if (!c.smallAtTheStart) {
      ASSERT_TRUE(awaitScreen(talk, greeting(), "", 1));
      talk.type(c.before);
      ASSERT_TRUE(talk.waitFor([&] { return talk.row(21) == kFirstHalf && talk.cursor() == Position{21, 8}; }))
          << talk.screen();
      talk.resize(20, 70);
    }
    ASSERT_TRUE(awaitNotice(talk));
    talk.type(kDroppedKeys + "\r");
    ASSERT_EQ(talk.waitExit(), Ending::exited(0)) << talk.screen();
    EXPECT_EQ(talk.row(1), utf8(u8"汐凪ミオ: ") + c.farewell) << talk.screen();
    for (int row = 2; row <= talk.rows(); ++row) EXPECT_EQ(talk.row(row), "") << row;
    EXPECT_EQ(talk.cursor(), (Position{2, 1}));
    if (c.smallAtTheStart) {
      EXPECT_TRUE(filesIn(dir) == seeded) << "the files changed";
    }
    EXPECT_TRUE(filesIn(dir) == filesWithoutEvents(c.sameEnding)) << "the files differ";
  }
}

// Keys arriving between screen signals: none lost, none taken twice.
TEST_F(ScreenTest, KeysBetweenSignalsAreNeitherLostNorRepeated) {
  auto talk = startTalk();
  ASSERT_TRUE(awaitScreen(*talk, greeting(), "", 1));
  const std::string keys = kFirstHalf + kSecondHalf;
  for (size_t at = 0; at < keys.size(); ++at) {
    talk->type(keys.substr(at, 1));
    talk->sendSignal(at % 2 == 0 ? SIGWINCH : SIGCONT);
  }
  finishConversation(*talk, true);
}

TEST_F(ScreenTest, ContinuedAfterAStopRedrawsOverTheShell) {
  auto talk = startTalk();
  ASSERT_TRUE(awaitScreen(*talk, greeting(), "", 1));
  talk->type(kFirstHalf);
  ASSERT_TRUE(awaitScreen(*talk, greeting(), kFirstHalf, 8));
  talk->sendSignal(SIGTSTP);
  ASSERT_TRUE(talk->waitFor([&] { return talk->isStopped(); }));
  talk->showOther("\r\n[1]+  Stopped                 talk\r\n$ ls\r\nBUN.DAT  JYOGAI.TNG  MATRIX.DAT\r\n$ fg\r\n");
  ASSERT_FALSE(showsScreen(*talk, greeting(), kFirstHalf, 8));
  talk->sendSignal(SIGCONT);
  ASSERT_TRUE(awaitScreen(*talk, greeting(), kFirstHalf, 8));
  finishConversation(*talk);
}

TEST_F(ScreenTest, CtrlLRedrawsMidLineAndStaysOutOfTheLine) {
  auto talk = startTalk();
  ASSERT_TRUE(awaitScreen(*talk, greeting(), "", 1));
  talk->type(kFirstHalf);
  ASSERT_TRUE(awaitScreen(*talk, greeting(), kFirstHalf, 8));
  talk->showOther("\x1b[2J\x1b[5;5Hwall: the system goes down\r\n"); // someone wrote over it
  talk->type("\x0c");
  ASSERT_TRUE(awaitScreen(*talk, greeting(), kFirstHalf, 8));
  finishConversation(*talk);
}

// The transcript: with standard error a file, whether the keys come from the terminal
// (erased and redrawn on the way) or from a file, the same files as on the screen.
TEST_F(ScreenTest, TranscriptHoldsTheConversationAndTheSameFilesAreWritten) {
  const std::vector<std::u8string_view> lines = {u8"たかい です", u8"たかい ねだん", u8"あ", u8""};
  const std::string expected = utf8(u8"汐凪ミオ: ３時　大須ういろうの時間\n"
                                    u8"あなた: たかい です\n"
                                    u8"汐凪ミオ: 「たかい」 って どういうこと ？\n"
                                    u8"あなた: たかい ねだん\n"
                                    u8"汐凪ミオ: たかい ねだん\n"
                                    u8"あなた: あ\n"
                                    u8"汐凪ミオ: 覚えた新しい 言葉 は 1 個 。じゃ さよなら\n");
  std::string typed;
  std::string fromFile;
  for (std::u8string_view line : lines) {
    fromFile += utf8(line) + "\n";
    typed += utf8(line) + "\r";
  }
  typed.insert(3, utf8(u8"かい") + kErase + kErase + "\x0c"); // erased again, and Ctrl-L

  // On the terminal: the files to compare with.
  ScratchFolder onScreen;
  prepare(onScreen);
  {
    Launch launch = talkLaunch(onScreen.path(), kAfternoon);
    TerminalSession talk(launch);
    ASSERT_TRUE(talk.waitFor([&] { return talk.cursor() == Position{21, 1}; }));
    talk.type(typed);
    ASSERT_EQ(talk.waitExit(), Ending::exited(0));
    ASSERT_EQ(talk.row(16), utf8(u8"覚えた新しい 言葉 は 1 個 。じゃ さよなら"));
  }
  ScratchFolder outside;
  writeFile(outside / "lines.txt", fromFile);
  struct Run {
    const char* name;
    const char* command; // $0 talk, $1 the transcript, $2 the lines
    bool typedKeys;
  };
  for (const Run& run : {Run{"keys from the terminal", "exec \"$0\" 2> \"$1\"", true},
                         Run{"lines from a file", "exec \"$0\" < \"$2\" 2> \"$1\"", false}}) {
    SCOPED_TRACE(run.name);
    ScratchFolder dir;
    prepare(dir);
    Launch launch = talkLaunch(dir.path(), kAfternoon);
    launch.arguments = {"/bin/sh", "-c", run.command, KOTOBA_TALK_PATH, outside / "log.txt",
                        outside / "lines.txt"};
    TerminalSession shell(launch);
    if (run.typedKeys) {
      // Typed once talk reads keys itself; before, the terminal would edit them.
      ASSERT_TRUE(shell.waitFor([&] { return isRawMode(shell.mode()); }));
      shell.type(typed);
    }
    ASSERT_EQ(shell.waitExit(), Ending::exited(0)) << shell.screen();
    const std::string transcript = readFile(outside / "log.txt");
    EXPECT_EQ(transcript, expected);
    EXPECT_EQ(transcript.find('\x1b'), std::string::npos);
    EXPECT_EQ(shell.transcript(), "") << "nothing goes to the terminal";
    EXPECT_TRUE(filesIn(dir) == filesIn(onScreen));
  }
}

// A start that fails: its messages in the transcript, each on a line of its own, with
// no empty line before them.
TEST_F(ScreenTest, MessagesInATranscriptStandOnLinesOfTheirOwn) {
  removeFile(dir_ / "BUN.DAT");
  ScratchFolder outside;
  Launch launch = talkLaunch(dir_.path(), kAfternoon);
  launch.arguments = {"/bin/sh", "-c", "exec \"$0\" < /dev/null 2> \"$1\"", KOTOBA_TALK_PATH,
                      outside / "log.txt"};
  TerminalSession shell(launch);
  ASSERT_EQ(shell.waitExit(), Ending::exited(255));
  EXPECT_EQ(readFile(outside / "log.txt"),
            utf8(kNoSentenceFile.headline.utf8) + "\n" + kNoSentenceFile.detail + "\n");
}

// The width probe, answered as each kind of terminal would. 「ねこ①②」 typed (partly
// before the answer), then ② erased: the echo pads ① and ② to two columns only where the
// terminal draws them in one, and every key arrives, in order.
struct ProbeCase {
  const char* name;
  std::string keysBefore;             // typed after the request, before the answer
  std::vector<std::string> answer;    // the answer, piece by piece (separate reads)
  std::vector<std::string> environment;
  bool wide;                          // the terminal draws ① two columns wide
};
void PrintTo(const ProbeCase& test, std::ostream* out) { *out << test.name; }

class WidthProbeTest : public ScreenTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(WidthProbeTest, PadsOnlyForATerminalThatDrawsOneColumn) {
  const ProbeCase& test = GetParam();
  Launch launch = talkLaunch(dir_.path(), kAfternoon);
  launch.emulatorAnswers = false;
  launch.environment = test.environment;
  auto talk = start(launch);
  const bool forced = !test.environment.empty();
  if (!forced) {
    ASSERT_TRUE(talk->waitFor([&] { return talk->transcript().find("\x1b[6n") != std::string::npos; }));
  }
  talk->type(test.keysBefore);
  for (const std::string& piece : test.answer) {
    talk->type(piece);
    talk->waitFor([] { return false; }, 10); // a read of its own
  }
  const std::string word = utf8(u8"ねこ①②");
  talk->type(word.substr(test.keysBefore.size()));
  const std::string padded = utf8(u8"ねこ① ②");
  ASSERT_TRUE(awaitScreen(*talk, greeting(), test.wide ? word : padded, test.wide ? 7 : 9));
  if (forced) {
    EXPECT_EQ(talk->transcript().find("\x1b[6n"), std::string::npos);
  }
  // The echo on the input row: ① and ② as they are for a wide terminal, each followed
  // by a space for a narrow one.
  const std::string shown = talk->transcript();
  const size_t echo = shown.rfind(utf8(u8"ね"));
  ASSERT_NE(echo, std::string::npos);
  EXPECT_EQ(shown.substr(echo), test.wide ? word : padded + " ");
  talk->type(kErase);
  ASSERT_TRUE(talk->waitFor([&] { return talk->transcript().size() >= shown.size() + 6; }));
  EXPECT_EQ(talk->transcript().substr(talk->transcript().size() - 6), "\b \b\b \b");
  if (!test.wide) {
    ASSERT_TRUE(awaitScreen(*talk, greeting(), utf8(u8"ねこ①"), 7));
  }
  talk->type("\r\r");
  EXPECT_EQ(talk->waitExit(), Ending::exited(0));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, WidthProbeTest,
    ::testing::Values(
        ProbeCase{"OneColumn", "", {"\x1b[1;2R"}, {}, false},
        ProbeCase{"TwoColumns", "", {"\x1b[1;3R"}, {}, true},
        ProbeCase{"NoAnswer", "", {}, {}, false},
        ProbeCase{"AnswerInPieces", "", {"\x1b", "[1", ";", "3R"}, {}, true},
        ProbeCase{"KeysBeforeTheAnswer", utf8(u8"ねこ"), {"\x1b[1;3R"}, {}, true},
        ProbeCase{"KeysBeforeAPiecedAnswer", utf8(u8"ね"), {"\x1b[1;", "2R"}, {}, false},
        ProbeCase{"ForcedWide", "", {}, {"KOTOBA_AMBIGUOUS_WIDTH=2"}, true},
        ProbeCase{"ForcedNarrow", "", {}, {"KOTOBA_AMBIGUOUS_WIDTH=1"}, false}),
    [](const auto& test) { return std::string(test.param.name); });

// Keys from a pipe leave no terminal to ask, but the variable still counts.
TEST_F(ScreenTest, TheVariableCountsWithKeysFromAPipe) {
  for (const char* columns : {"1", "2"}) {
    SCOPED_TRACE(columns);
    Launch launch = talkLaunch(dir_.path(), kAfternoon);
    launch.standardInput = utf8(u8"ねこ①②") + "\n";
    launch.environment = {std::string("KOTOBA_AMBIGUOUS_WIDTH=") + columns};
    TerminalSession talk(launch);
    EXPECT_EQ(talk.waitExit(), Ending::exited(0));
    EXPECT_NE(talk.transcript().find(columns[0] == '2' ? utf8(u8"ねこ①②") : utf8(u8"ねこ① ② ")),
              std::string::npos);
  }
}

// An answer after the wait (a slow link) is no key: the screen, drawn with the guess of
// one column, is drawn again for two.
TEST_F(ScreenTest, ALateAnswerIsNoKeyAndRedrawsForIt) {
  Launch launch = talkLaunch(dir_.path(), kAfternoon);
  launch.emulatorAnswers = false;
  auto talk = start(launch);
  ASSERT_TRUE(awaitScreen(*talk, greeting(), "", 1));
  talk->type(utf8(u8"ねこ"));
  ASSERT_TRUE(awaitScreen(*talk, greeting(), utf8(u8"ねこ"), 5));
  const size_t before = talk->transcript().size();
  talk->type("\x1b[1;3R");
  ASSERT_TRUE(talk->waitFor([&] { return talk->transcript().find("\x1b[2J", before) != std::string::npos; }));
  ASSERT_TRUE(awaitScreen(*talk, greeting(), utf8(u8"ねこ"), 5));
  talk->type(utf8(u8"①②"));
  ASSERT_TRUE(awaitScreen(*talk, greeting(), utf8(u8"ねこ①②"), 7));
  talk->type("\r\r");
  EXPECT_EQ(talk->waitExit(), Ending::exited(0));
}

} // namespace
} // namespace e2e
