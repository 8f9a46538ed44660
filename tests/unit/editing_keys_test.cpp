// The editor's keys beyond the byte rules: each case gives keys and the line returned, and
// the input row, rebuilt from what the editor wrote (a byte one column, "\b" one back),
// must show that line with the cursor where the editor keeps it.

#include "talk/line_editor.h"
#include "talk/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/scripted_console.h"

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

const std::string kNeko = "ねこ"; // Shift-JIS: four bytes
const std::string k66 = std::string(66, 'b');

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
