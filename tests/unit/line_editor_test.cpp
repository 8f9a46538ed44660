#include "talk/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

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
