/*
 * Drives conversations over an in-memory file system, a scripted console and a settable clock,
 * then checks the console bytes, the return codes and the state. The fixture supplies the three
 * data files, run() queues keys, starts the talk and carries it to its end, and lastReply() cuts a
 * text back out of the console stream. Tests change the clock or the files before they call run().
 */
#include "talk/conversation.h"

#include <gtest/gtest.h>

#include <string>

#include "talk/reply_tables.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_console.h"

namespace {

const std::string kSeedSentences(8 * 68, '\0');

struct TalkFixture : ::testing::Test {
  MemoryFileSystem fs;
  ScriptedConsole console;
  FixedClock clock;
  Services services{console, clock};
  ConversationState state{};

  TalkFixture() {
    fs.files["JYOGAI.TNG"] = "\x82\xb7\x82\xe9"; // する
    fs.files["BUN.DAT"] = std::string(68, '\0');
    fs.files["MATRIX.DAT"] = std::string(46, '\0');
  }

  int run(const std::string& keys, std::initializer_list<const char*> arguments = {}) {
    console.addKeys(keys);
    // Holds the program name and at most seven arguments; the loop below doesn't check the bound.
    const char* argv[8] = {"talk"};
    int argc = 1;
    for (const char* argument : arguments) argv[argc++] = argument;
    const int startup = startTalk(state, services, fs, readTalkOptions(argc, argv));
    if (startup != 0) return startup;
    return talkUntilEnd(state, services);
  }

  // The texts shown on the reply row, in order.
  std::string lastReply() const {
    const std::string row = "\x1b[16;1H";
    // Searching from the back gives the last text put on row 16. With no escape after it, find
    // returns npos and substr runs to the end of the stream.
    const std::size_t at = console.stream.rfind(row);
    if (at == std::string::npos) return {};
    const std::size_t start = at + row.size();
    return console.stream.substr(start, console.stream.find('\x1b', start) - start);
  }
};

TEST_F(TalkFixture, EmptyFirstLineSaysFarewellAndLeavesTheCursorOnRow23) {
  const auto before = fs.files;
  EXPECT_EQ(run("\r"), 0);
  EXPECT_EQ(lastReply(), kFarewellNoWords);
  const std::string end = "\x1b[23;1H";
  EXPECT_EQ(console.stream.substr(console.stream.size() - end.size()), end);
  EXPECT_EQ(fs.files, before);
}

TEST_F(TalkFixture, GreetingFollowsTheHour) {
  for (const auto& [hour, text] : {std::pair{15, "３時　大須ういろうの時間"},
                                   std::pair{0, "日付が変わったわ"}, std::pair{23, "１日の終わり"}}) {
    clock.hour = hour;
    EXPECT_STREQ(hourMessage(clock), text);
  }
  EXPECT_EQ(countRows(hourMessages), 24);
}

TEST_F(TalkFixture, LineWithoutKeywordGetsTheFallbackOfTheSecond) {
  clock.seconds = 1003; // 1003 % 5 = 3
  // The second Enter is an empty line and ends the talk, so the farewell is the last reply and the
  // fallback must be searched for in the whole stream.
  EXPECT_EQ(run("\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\r\r"), 0); // こんにちは
  EXPECT_NE(console.stream.find(std::string("\x1b[16;1H") + fallbackReplies[3]), std::string::npos);
  EXPECT_EQ(countRows(fallbackReplies), 5);
  EXPECT_EQ(state.fallbackCount, 5);
}

TEST_F(TalkFixture, StartupFailureEndsWith255BeforeTheScreen) {
  fs.files.erase("JYOGAI.TNG");
  EXPECT_EQ(run("\r"), 255);
  // rfind with position 0 matches only at the very start, so no screen output may precede the
  // message.
  EXPECT_EQ(console.stream.rfind("\n除外単語ファイルがオープンできません\nJYOGAI.TNG: ", 0), 0u);
  // With this file back, startup gets far enough to miss MATRIX.DAT.
  fs.files["JYOGAI.TNG"] = "x";
  fs.files.erase("MATRIX.DAT");
  console.stream.clear();
  EXPECT_EQ(run("\r"), 255);
  EXPECT_EQ(console.stream.rfind("\nマトリックスファイルがオープンできません\nMATRIX.DAT: ", 0), 0u);
}

TEST_F(TalkFixture, SlashSTurnsThePronounSwapOff) {
  struct Case {
    const char* argument;
    bool swap;
  };
  for (const Case& c : {Case{"/s", false}, Case{"/S", false}, Case{"/Sxyz", false},
                        Case{"-s", true}, Case{"S", true}, Case{"/x", true}, Case{"/", true}}) {
    // A fresh state for each case keeps a swap turned off by "/s" from carrying over to "-s".
    ConversationState fresh{};
    state = fresh;
    const char* argv[] = {"talk", "other", c.argument};
    ASSERT_EQ(startTalk(state, services, fs, readTalkOptions(3, argv)), 0);
    EXPECT_EQ(state.swapPronouns, c.swap) << c.argument;
  }
}

} // namespace
