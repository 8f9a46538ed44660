#include "talk/line_editor.h"
#include "talk/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/scripted_console.h"
#include "tests/support/window_console.h"

namespace {

const std::string kErase = "\b \b";

struct EditCase {
  const char* name;
  std::string keys;
  std::string line; // what the buffer holds up to the returned count
  std::string echo; // everything the editor wrote
};

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class EditLineCases : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditLineCases, StoresEchoesAndErases) {
  ScreenState screen;
  LineHistory history;
  const EditCase& c = GetParam();
  ScriptedConsole console(c.keys);
  char buffer[136];
  std::fill(std::begin(buffer), std::end(buffer), 'X');
  const int count = editLine(console, screen, history, buffer, 68);
  EXPECT_EQ(count, static_cast<int>(c.line.size()));
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), c.line);
  EXPECT_EQ(buffer[count], '\0');
  EXPECT_EQ(console.text, c.echo);
}

const std::string k68 = repeat("a", 68);
const std::string k66 = repeat("b", 66);
const std::string k67 = repeat("c", 67);
const std::string kNeko = "\x82\xcb\x82\xb1"; // ねこ

INSTANTIATE_TEST_SUITE_P(
    LineEditor, EditLineCases,
    ::testing::Values(
        EditCase{"EnterOnEmptyLine", "\r", "", ""},
        EditCase{"EndOfInputIsEnter", "ab", "ab", "ab"},
        EditCase{"DoubleByteEchoedAsTwoBytes", kNeko + "\r", kNeko, kNeko},
        EditCase{"SixtyEightBytesFillTheLine", k68 + "zz\r", k68, k68},
        EditCase{"FullLineStillTakesBackspace", k68 + "\bz\r", repeat("a", 67) + "z",
                 k68 + kErase + "z"},
        EditCase{"ThirtyFourDoubleByteCharactersFit", repeat(kNeko, 17) + "\r", repeat(kNeko, 17),
                 repeat(kNeko, 17)},
        EditCase{"DoubleByteRefusedWholeAtSixtySeven", k67 + kNeko.substr(0, 2) + "d\r",
                 k67 + "d", k67 + "d"},
        EditCase{"BackspaceErasesDoubleByteCharacter", kNeko + "\b\r", kNeko.substr(0, 2),
                 kNeko + kErase + kErase},
        EditCase{"BackspaceAfterHalfWidthKatakanaErasesOneByte", "a\xb1\b\r", "a",
                 "a\xb1" + kErase},
        EditCase{"BackspaceAfterKanaWhoseSecondByteIsNoLead", "\x82\xa0\xb1\b\r", "\x82\xa0",
                 "\x82\xa0\xb1" + kErase},
        EditCase{"BackspaceOnEmptyLineWritesNothing", "\b\b\r", "", ""},
        EditCase{"AllErasedIsEmpty", "ab\b\b\r", "", "ab" + kErase + kErase},
        EditCase{"ControlBytesDroppedButEscape", "\t\n\x03\x1a\x01\x1f\x1b" "a\x7f\r",
                 "\x1b" "a\x7f", "\x1b" "a\x7f"},
        // A second byte in the lead range: backspace takes it with the letter after it,
        // and Enter drops the first byte left alone, from the row too.
        EditCase{"TrailInLeadRangeErasedWithFollowingLetter", "\x81\x81" "a\b\r", "",
                 "\x81\x81" "a" + kErase + kErase + kErase},
        EditCase{"LoneLeadAfterSingleByteDroppedAtEnter", "x\x81\r", "x", "x\x81" + kErase},
        EditCase{"LeadAfterLeadKeptAtEnter", "\x81\x81\r", "\x81\x81", "\x81\x81"},
        EditCase{"SingleLeadByteLineIsEmpty", "\x82\r", "", "\x82" + kErase},
        // With 66 bytes, the second byte looks like a lead that does not fit: it goes with
        // the next key, and the first byte is left alone until Enter drops it.
        EditCase{"TrailInLeadRangeAtSixtySix", k66 + "\x81\x81" "z\r", k66, k66 + "\x81" + kErase}),
    [](const ::testing::TestParamInfo<EditCase>& test) { return std::string(test.param.name); });

TEST(LineEditor, ReadLineBlanksTheInputRowFirst) {
  ScreenState screen;
  LineHistory history;
  ScriptedConsole console("hi\r");
  char buffer[136] = {};
  EXPECT_EQ(readLine(console, screen, history, buffer), 2);
  EXPECT_EQ(console.stream.rfind("\x1b[21;1H", 0), 0u);
  EXPECT_NE(console.stream.find(std::string(80, ' ') + "\x1b[21;1Hhi"), std::string::npos);
}

// What follows each redraw of the input row: the line so far, then the echo until the
// next redraw.
std::vector<std::string> afterRedraws(const std::string& stream) {
  const std::string row21 = "\x1b[21;1H" + std::string(80, ' ') + "\x1b[21;1H";
  std::vector<std::string> pieces;
  for (std::size_t at = stream.find(row21); at != std::string::npos; at = stream.find(row21, at + 1)) {
    const std::size_t from = at + row21.size();
    const std::size_t end = stream.find('\x1b', from);
    pieces.push_back(stream.substr(from, end == std::string::npos ? std::string::npos : end - from));
  }
  return pieces;
}

// Ctrl-L, and a screen lost between two keys (even between the two bytes of a character),
// redraw the line so far; the line, its count and the keys stay as they are.
TEST(LineEditor, RedrawsKeepTheLineAndEveryKey) {
  ScreenState screen;
  LineHistory history;
  WindowConsole console("ab\x0c\x82\xcb" "c\r");
  console.lostBeforeKey = {1, 4};
  char buffer[136];
  EXPECT_EQ(editLine(console, screen, history, buffer, 68), 5);
  EXPECT_EQ(std::string(buffer), "ab\x82\xcb" "c");
  EXPECT_EQ(afterRedraws(console.stream),
            (std::vector<std::string>{"ab", "ab\x82", "ab\x82\xcb" "c"}));
  EXPECT_EQ(console.keysRead, 7);
}

TEST(LineEditor, ALostScreenIsNoSecondByteOfARefusedCharacter) {
  ScreenState screen;
  LineHistory history;
  WindowConsole console(k67 + "\x82\xcb" "d\r");
  console.lostBeforeKey = {68};
  char buffer[136];
  EXPECT_EQ(editLine(console, screen, history, buffer, 68), 68);
  EXPECT_EQ(std::string(buffer), k67 + "d");
  EXPECT_EQ(afterRedraws(console.stream), (std::vector<std::string>{k67 + "d"}));
}

// The window shrinks while a line is typed: the keys typed in the notice are dropped, and
// a resize back brings the line typed before it with the cursor where it was; Enter in
// the notice instead ends the line as empty, after a whole character, between the two
// bytes of one, at the end of a full line, or after Ctrl-L in a window already small.
TEST(LineEditor, TheSmallWindowsNoticeKeepsTheLineOrEndsItEmpty) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::set<int> lostBeforeKey;
    std::vector<ScreenSize> sizes; // before the first loss, then one per loss
    std::string line;              // the line read; empty when Enter left the notice
    int keysLeft;
  };
  const std::vector<int> full(k67.begin(), k67.end());
  std::vector<int> fullThenLead = full;
  fullThenLead.insert(fullThenLead.end(), {0x82, kKeyEnter, 'c'});
  const Case cases[] = {
      {"resized back", {'a', 'b', kKeyLeft, 'x', 0x03, 'y', 'c', kKeyEnter}, {3, 6},
       {{80, 24}, {70, 20}, {80, 24}}, "acb", 0},
      {"Enter", {'a', 'b', 'x', kKeyEnter, 'c', kKeyEnter}, {2}, {{80, 24}, {70, 20}}, "", 2},
      {"between two bytes", {'a', 0x82, 'x', kKeyEnter, 0xcb, kKeyEnter}, {2}, {{80, 24}, {70, 20}}, "", 2},
      {"a full line's lead byte", fullThenLead, {68}, {{80, 24}, {70, 20}}, "", 1},
      {"Ctrl-L", {'a', kKeyRedraw, 'x', kKeyEnter, 'c', kKeyEnter}, {}, {{70, 20}}, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenState screen;
    LineHistory history;
    WindowConsole console(c.keys);
    console.sizes = c.sizes;
    console.lostBeforeKey = c.lostBeforeKey;
    char buffer[136];
    std::fill(std::begin(buffer), std::end(buffer), 'z');
    EXPECT_EQ(editLine(console, screen, history, buffer, 68), static_cast<int>(c.line.size()));
    EXPECT_EQ(std::string(buffer), c.line);
    EXPECT_EQ(console.keysRead, static_cast<int>(c.keys.size()) - c.keysLeft);
    const std::size_t notice = console.stream.find("Press Enter to end the conversation");
    ASSERT_NE(notice, std::string::npos);
    if (c.line.empty()) {
      // Nothing after the notice but the window cleared for the farewell.
      EXPECT_EQ(console.stream.substr(console.stream.find("\x1b", notice)), "\x1b[2J\x1b[1;1H");
    } else {
      EXPECT_EQ(afterRedraws(console.stream).back().rfind("ab", 0), 0u) << "the line so far, drawn again";
    }
  }
}

} // namespace

// The editor's keys beyond the byte rules: each case gives keys and the line returned, and
// the input row, rebuilt from what the editor wrote (a byte one column, "\b" one back),
// must show that line with the cursor where the editor keeps it.

namespace {

// Bytes of a text, then keys.
std::vector<int> keys(const std::string& text, std::vector<int> more = {}) {
  std::vector<int> all;
  for (const char byte : text) all.push_back(static_cast<unsigned char>(byte));
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<int> operator+(std::vector<int> a, const std::string& text) { return a + keys(text); }

std::vector<int> times(int key, int count) { return std::vector<int>(static_cast<std::size_t>(count), key); }

struct KeyCase {
  const char* name;
  std::vector<int> keys; // the line's keys, Enter not included
  std::string line;      // what editLine returns
};
void PrintTo(const KeyCase& test, std::ostream* out) { *out << test.name; }

class EditingKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditingKeys, GiveTheLineAndShowIt) {
  ScreenState screen;
  LineHistory history;
  const KeyCase& test = GetParam();
  ScriptedConsole console(test.keys);
  char buffer[69];
  const int count = editLine(console, screen, history, buffer, 68);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), test.line);
  EXPECT_EQ(buffer[count], '\0');
  std::string expectedRow = test.line;
  while (!expectedRow.empty() && expectedRow.back() == ' ') expectedRow.pop_back();
  EXPECT_EQ(console.row.shown(), expectedRow);
  EXPECT_EQ(console.row.stepsPastStart(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    LineEditor, EditingKeys,
    ::testing::Values(
        KeyCase{"LeftThenInsert", keys("ねこ すき", times(kKeyLeft, 3)) + " が", "ねこ が すき"},
        KeyCase{"HomeRightInsert", keys("こ", {kKeyHome}) + "ね" + keys("", {kKeyRight}) + "が",
                "ねこが"},
        KeyCase{"EndAfterHome", keys("が", {kKeyHome}) + "ねこ " + keys("", {kKeyEnd}) + " すき",
                "ねこ が すき"},
        KeyCase{"RightStopsAtTheEnd", keys("ab", {kKeyRight, kKeyRight}) + "c", "abc"},
        KeyCase{"LeftStopsAtTheStart", keys("b", {kKeyLeft, kKeyLeft}) + "a", "ab"},
        KeyCase{"DeleteADoubleByteCharacter", keys("ねxこ", {kKeyHome, kKeyDelete, kKeyRight, kKeyDelete}),
                "x"},
        KeyCase{"DeleteAtTheEndDoesNothing", keys("ab", {kKeyDelete}), "ab"},
        KeyCase{"BackspaceMidLineOverADoubleByteCharacter", keys("ねこa", {kKeyLeft, 0x08}), "ねa"},
        KeyCase{"BackspaceAtTheStartDoesNothing", keys("ab", {kKeyHome, 0x08}), "ab"},
        // 0x81 0x81 then a letter: read from the start, a character and a letter.
        KeyCase{"MidLineBackspaceReadsFromTheStart", keys("\x81\x81" "ab", {kKeyLeft, 0x08}),
                "\x81\x81" "b"},
        KeyCase{"ALoneLeadIsOneCharacter", keys("x\x81 y", {kKeyLeft, kKeyLeft, 0x08}), "x y"},
        KeyCase{"KillLine", keys("ねこ が", {kKeyLeft, kKeyKillLine}) + "いぬ", "いぬ"},
        KeyCase{"EraseWordOverMixedWords", keys("ねこ がabc ", {kKeyEraseWord}) + "す", "ねこ す"},
        KeyCase{"EraseWordBackToAFullWidthSpace", keys("ねこ　すきdesu", {kKeyEraseWord}), "ねこ　"},
        KeyCase{"EraseWordMidLine", keys("ねこ がすき", {kKeyLeft, kKeyLeft, kKeyEraseWord}), "ねこ すき"},
        KeyCase{"WordLeftAndRight", keys("ねこ すき", {kKeyWordLeft}) + "が " +
                                        keys("", {kKeyHome, kKeyWordRight}) + "!",
                "ねこ! が すき"},
        KeyCase{"ControlBytesStayDroppedMidLine", keys("ab", {kKeyLeft, 0x01, 0x05, 0x03, 0x09}), "ab"},
        KeyCase{"EscapeGoesInMidLine", keys("ab", {kKeyLeft, 0x1B}), "a\x1b" "b"},
        KeyCase{"ADoubleByteCharacterAtTheLimitMidLine",
                keys(k66, {kKeyHome}) + kNeko + "z", "ね" + k66},
        KeyCase{"ASingleByteFitsWhereADoubleByteDoesNot",
                keys(std::string(67, 'c'), {kKeyHome}) + "ねz", "z" + std::string(67, 'c')},
        KeyCase{"ALeadWithoutTrailMidLineIsDropped", keys("ab", {kKeyLeft, 0x82, kKeyLeft}) + "x",
                "xab"},
        KeyCase{"ALeadBeforeEnterMidLine", keys("ab", {kKeyLeft, 0x82}), "ab"},
        KeyCase{"TheDroppedLeadLeavesTheRowToo", keys(k66 + "\x81\x81" "z"), k66},
        KeyCase{"UnknownKeysDoNothing", keys("ab", {0x1FF}), "ab"}),
    [](const auto& test) { return std::string(test.param.name); });

// Up and Down: older lines, then back to the line being typed; a recalled line is edited
// as typed, and the history keeps the lines of this run only.
TEST(EditingKeysHistory, UpAndDownThroughTheLinesOfThisRun) {
  ScreenState screen;
  LineHistory history;
  char buffer[69];
  const auto line = [&](const std::vector<int>& keys) {
    ScriptedConsole console(keys);
    const int count = editLine(console, screen, history, buffer, 68);
    EXPECT_EQ(console.row.shown(), std::string(buffer, static_cast<std::size_t>(count)));
    return std::string(buffer, static_cast<std::size_t>(count));
  };
  line(keys("ねこ が すき"));
  line(keys("いぬ が すき"));
  line(keys("いぬ が すき")); // the same again is one step of Up
  EXPECT_EQ(line(keys("", {kKeyUp, kKeyUp, 0x08, 0x08}) + "です"), "ねこ が です");
  EXPECT_EQ(line(keys("とり", {kKeyUp, kKeyDown}) + "だ"), "とりだ");
  EXPECT_EQ(line(keys("", {kKeyUp, kKeyUp, kKeyUp, kKeyDown})), "ねこ が です");
  EXPECT_EQ(line(keys("x", {kKeyDown, kKeyDown})), "x");
  for (int i = 0; i < 120; ++i) line(keys(std::to_string(i)));
  EXPECT_EQ(line(keys("", std::vector<int>(100, kKeyUp))), "20");
  // 20 is the newest line now, so 21 the oldest; Up stops there.
  EXPECT_EQ(line(keys("", std::vector<int>(101, kKeyUp))), "21");
}

} // namespace
