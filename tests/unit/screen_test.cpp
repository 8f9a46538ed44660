#include "talk/screen.h"
#include "talk/line_editor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/scripted_console.h"
#include "tests/support/window_console.h"

namespace {

// A reply can come from the learning files: none of its bytes may reach the terminal as
// a control byte. Every byte value between two letters: the controls and DEL become the
// mark, every other byte (the halves of double-byte characters among them) stays.
TEST(Screen, ReplyShowsControlBytesAsMarks) {
  ScreenState screen;
  const std::string blank(80, ' ');
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    ScriptedConsole console;
    const char reply[] = {'a', static_cast<char>(b), 'b', '\0'};
    showReply(console, screen, reply);
    const char shown = b < 0x20 || b == 0x7F ? '?' : static_cast<char>(b);
    EXPECT_EQ(console.stream, "\x1b[16;1H" + blank + "\x1b[16;1Ha" + shown + "b");
  }
  // An escape sequence in a stored sentence is shown, not obeyed.
  ScriptedConsole console;
  showReply(console, screen, "\x82\xcb\n\x82\xb1\b\x1b[2J\x7f\t");
  EXPECT_EQ(console.stream, "\x1b[16;1H" + blank + "\x1b[16;1H\x82\xcb?\x82\xb1??[2J??");
}

// The reply row holds 80 columns: a longer text is cut there.
TEST(Screen, ReplyIsCutAtTheEndOfTheRow) {
  ScreenState screen;
  ScriptedConsole console;
  showReply(console, screen, std::string(100, 'x').c_str());
  EXPECT_EQ(console.stream, "\x1b[16;1H" + std::string(80, ' ') + "\x1b[16;1H" + std::string(80, 'x'));
}

TEST(Screen, LabelsAndTitleStandWhereTheyBelong) {
  ScreenState screen;
  ScriptedConsole console;
  drawScreen(console, screen);
  EXPECT_EQ(console.stream.rfind("\x1b[2J", 0), 0u);
  EXPECT_NE(console.stream.find("\x1b[2;31H\x83\x8b\x83\x7e"), std::string::npos);
  EXPECT_NE(console.stream.find("\x1b[14;1H\x81\x6d \x8e\xac\x93\xe2\x83\x7e\x83\x49 \x81\x6e"),
            std::string::npos);
  EXPECT_NE(console.stream.find("\x1b[19;1H\x81\x6d \x82\xa0\x82\xc8\x82\xbd \x81\x6e"),
            std::string::npos);
  for (int row : {1, 3, 13, 15, 18, 20}) {
    EXPECT_NE(console.stream.find("\x1b[" + std::to_string(row) + ";1H" + std::string(80, '-')),
              std::string::npos)
        << row;
  }
}

} // namespace

namespace {

// Everything written from the first clear on, with the window's size at each step.
std::string lineRow(const std::string& stream, int row) {
  const std::string at = "\x1b[" + std::to_string(row) + ";1H";
  const std::size_t from = stream.rfind(at);
  if (from == std::string::npos) return {};
  const std::size_t end = stream.find('\x1b', from + at.size());
  return stream.substr(from + at.size(), end == std::string::npos ? std::string::npos : end - from - at.size());
}

// A redraw is the screen as a first drawing would make it, with the reply row and the
// line typed so far, the cursor after it.
TEST(Screen, RedrawShowsTheFixedRowsTheReplyAndTheLineSoFar) {
  ScreenState screen;
  WindowConsole first;
  drawScreen(first, screen);
  showReply(first, screen, "\x82\xcb\x82\xb1");
  WindowConsole again;
  redrawScreen(again, screen, "ab\x82\xcb", 4);
  EXPECT_EQ(again.stream, first.stream.substr(0, first.stream.find("\x1b[16;1H")) + "\x1b[16;1H\x82\xcb\x82\xb1" +
                              "\x1b[21;1H" + std::string(80, ' ') + "\x1b[21;1Hab\x82\xcb");
}

// Too small a window: the notice alone, in lines that fit it, until the window grows;
// then the screen.
TEST(Screen, TooSmallAWindowShowsTheNoticeUntilItIsLargeEnough) {
  ScreenState screen;
  struct Case {
    ScreenSize size;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{60, 20},
       {"画面を 80x23 以上に広げてください（いま 60x20）", "Please make the window at least 80x23 (now 60x20)",
        "Enter キーで会話を終了します", "Press Enter to end the conversation"}},
      {{80, 22},
       {"画面を 80x23 以上に広げてください（いま 80x22）", "Please make the window at least 80x23 (now 80x22)",
        "Enter キーで会話を終了します", "Press Enter to end the conversation"}},
      {{24, 9},
       {"画面を 80x23 以上に広げ", "てください（いま 24x9）", "Please make the window", "at least 80x23 (now",
        "24x9)", "Enter キーで会話を終了", "します", "Press Enter to end the", "conversation"}},
      {{24, 4},
       {"画面を 80x23 以上に広げ", "てください（いま 24x4）", "Please make the window", "at least 80x23 (now"}},
      {{200, 10},
       {"画面を 80x23 以上に広げてください（いま 200x10）", "Please make the window at least 80x23 (now 200x10)",
        "Enter キーで会話を終了します", "Press Enter to end the conversation"}},
  };
  for (const Case& c : cases) {
    WindowConsole console;
    console.sizes = {c.size, {80, 24}};
    console.lostBeforeKey = {0};
    EXPECT_TRUE(drawScreen(console, screen));
    SCOPED_TRACE(std::to_string(c.size.columns) + "x" + std::to_string(c.size.rows));
    const std::size_t drawn = console.stream.find("\x1b[2J", 1);
    ASSERT_NE(drawn, std::string::npos);
    const std::string notice = console.stream.substr(0, drawn);
    EXPECT_EQ(notice.rfind("\x1b[2J", 0), 0u);
    std::string expected = "\x1b[2J";
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      expected += "\x1b[" + std::to_string(i + 1) + ";1H" + c.lines[i];
      EXPECT_LT(static_cast<int>(c.lines[i].size()), c.size.columns);
    }
    EXPECT_EQ(notice, expected);
    EXPECT_EQ(console.screensLost, 1);
    EXPECT_EQ(lineRow(console.stream, 20), std::string(80, '-'));
  }
}

// While the notice stands every key is read and dropped, none left for the line after;
// a resize to a window still too small shows the notice again; Enter leaves it. From a
// pipe the notice is shown once and nothing is read.
TEST(Screen, TheNoticeDropsEveryKeyButEnter) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::set<int> lostBeforeKey;
    std::vector<ScreenSize> sizes;
    bool keysFromTerminal;
    bool drawn;   // drawScreen's answer: the screen stands
    int keysLeft; // for the line editor afterwards
    int notices;  // times the notice was drawn
  };
  const Case cases[] = {
      {"keys, then a resize",
       {'a', 0x03, 0x04, 0x1C, kKeyLeft, 0x82, 0xcb, kKeyRedraw, kKeyBackspace, 'b'},
       {10},
       {{70, 20}, {80, 24}},
       true,
       true,
       0,
       1},
      {"two resizes", {'a', 'b', 'c'}, {1, 2}, {{70, 20}, {79, 23}, {80, 24}}, true, true, 1, 2},
      {"Enter", {'a', 0x03, kKeyEnter, 'b'}, {}, {{70, 20}}, true, false, 1, 1},
      {"a hang-up", {'a'}, {}, {{70, 20}}, true, true, 0, 1},
      {"piped keys", {'a', kKeyEnter}, {}, {{70, 20}}, false, true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenState screen;
    WindowConsole console(c.keys);
    console.keysFromTerminal = c.keysFromTerminal;
    console.sizes = c.sizes;
    console.lostBeforeKey = c.lostBeforeKey;
    EXPECT_EQ(drawScreen(console, screen), c.drawn);
    EXPECT_EQ(console.keysRead, static_cast<int>(c.keys.size()) - c.keysLeft);
    int notices = 0;
    for (std::size_t at = console.stream.find("Press Enter to end"); at != std::string::npos;
         at = console.stream.find("Press Enter to end", at + 1)) {
      ++notices;
    }
    EXPECT_EQ(notices, c.notices);
    EXPECT_EQ(console.stream.find(std::string(80, '-')) != std::string::npos, c.drawn);
  }
}

// Enter in the notice leaves the screen: the window cleared, and what follows (the
// farewell) written as the transcript writes it, one line, no cursor placed.
TEST(Screen, AfterTheNoticeIsLeftRepliesAreTranscriptLines) {
  ScreenState screen;
  WindowConsole console(std::vector<int>{kKeyEnter});
  console.sizes = {{70, 20}};
  EXPECT_FALSE(drawScreen(console, screen));
  const std::size_t left = console.stream.rfind("\x1b[2J\x1b[1;1H");
  ASSERT_NE(left, std::string::npos);
  EXPECT_GT(left, 0u) << "the notice came first";
  showReply(console, screen, "\x82\xa8\x82\xcd\x1b");
  printAt(console, screen, 1, kFinalRow, "");
  prepareInputRow(console, screen);
  EXPECT_FALSE(redrawScreen(console, screen, "ab", 2));
  EXPECT_EQ(console.stream.substr(left), "\x1b[2J\x1b[1;1H汐凪ミオ: \x82\xa8\x82\xcd?\n");
  // A screen of its own again: drawn at fixed places.
  WindowConsole next;
  EXPECT_TRUE(drawScreen(next, screen));
  showReply(next, screen, "x");
  EXPECT_NE(next.stream.find("\x1b[16;1Hx"), std::string::npos);
}

// Without a terminal: no control sequence at all, each reply and each line read on a
// line of its own after its speaker's name.
TEST(Screen, WithoutATerminalEverythingIsATranscriptLine) {
  ScreenState screen;
  LineHistory history;
  WindowConsole console("\x82\xcb\x82\xb1\x1b\x08\x0c\r\r");
  console.screen = false;
  drawScreen(console, screen);
  showReply(console, screen, "\x82\xa8\x82\xcd\x82\xe6\n");
  char buffer[136] = {};
  EXPECT_EQ(readLine(console, screen, history, buffer), 4);
  EXPECT_EQ(readLine(console, screen, history, buffer), 0);
  printAt(console, screen, 1, kFinalRow, "");
  EXPECT_EQ(console.stream, "汐凪ミオ: \x82\xa8\x82\xcd\x82\xe6?\nあなた: \x82\xcb\x82\xb1\n");
}

} // namespace
