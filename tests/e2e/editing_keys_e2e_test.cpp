// talk's line editor as a person meets it in a terminal: the sequences of the cursor and
// editing keys in every form terminals send them, the terminal's own kill-line and
// erase-word keys, lines brought back with Up, characters Shift-JIS lacks and a paste
// past the limit. For each, the sentence that BUN.DAT gains, byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/record_bytes.h"

namespace e2e {
namespace {

std::string times(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

// Typed in UTF-8, as the terminal sends them.
const std::string kNekoSuki = utf8(u8"ねこ すき");
const std::string kGa = utf8(u8" が");
const std::string kStored = "ねこ が すき"; // Shift-JIS, as BUN.DAT holds it
// 66 bytes in Shift-JIS, of words that are all different.
const std::string kLine66 = utf8(u8"ねこ いぬ とり うし うま さる へび くま しか きじ たか わに ぶた x");
const std::string kLine66Stored = "ねこ いぬ とり うし うま さる へび くま しか きじ たか わに ぶた x";

struct TtyCase {
  const char* name;
  std::vector<std::string> pieces; // each typed in a read of its own
  std::string stored;              // the sentence BUN.DAT gains (Shift-JIS)
  std::string inputRow;            // if given: what row 21 shows before Enter (UTF-8)
};
void PrintTo(const TtyCase& test, std::ostream* out) { *out << test.name; }

class EditingKeysE2e : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_EQ(seedDictionary(dir_.path()), "");
    installExclusionFile(dir_.path());
    seeded_ = readFile(dir_ / "BUN.DAT");
  }

  std::unique_ptr<TerminalSession> startTalk() {
    auto talk = std::make_unique<TerminalSession>(talkLaunch(dir_.path(), kAfternoon));
    EXPECT_EQ(talk->startError(), "");
    EXPECT_TRUE(talk->waitFor([&] { return talk->cursor() == Position{21, 1}; })) << talk->screen();
    return talk;
  }

  static void typePieces(TerminalSession& talk, const std::vector<std::string>& pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) talk.waitFor([] { return false; }, 10); // a read of its own
      talk.type(pieces[i]);
    }
  }

  // The line ends with Enter; the empty line after her reply ends the conversation.
  void finish(TerminalSession& talk) {
    const std::string reply = talk.row(16);
    talk.type("\r");
    ASSERT_TRUE(talk.waitFor([&] { return talk.row(16) != reply && talk.cursor() == Position{21, 1}; }))
        << talk.screen();
    talk.type("\r");
    EXPECT_EQ(talk.waitExit(), Ending::exited(0)) << talk.screen();
  }

  void expectGained(const std::string& sentences) {
    EXPECT_EQ(readFile(dir_ / "BUN.DAT"), seeded_ + sentences);
  }

  ScratchFolder dir_;
  std::string seeded_;
};

class KeySequenceE2e : public EditingKeysE2e, public ::testing::WithParamInterface<TtyCase> {};

TEST_P(KeySequenceE2e, StoresTheLineTheKeysMade) {
  const TtyCase& test = GetParam();
  auto talk = startTalk();
  typePieces(*talk, test.pieces);
  if (!test.inputRow.empty()) {
    ASSERT_TRUE(talk->waitFor([&] { return talk->row(21) == test.inputRow; })) << talk->screen();
  }
  finish(*talk);
  expectGained(sentenceRecordBytes(test.stored));
  EXPECT_EQ(talk->transcript().find(utf8(u8"ねこ が すき?")), std::string::npos);
}

std::vector<std::string> one(const std::string& keys) { return {keys}; }

const std::string kLeft = "\x1b[D";
const std::string kHome = "\x1b[H";
const std::string kRight = "\x1b[C";

INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequenceE2e,
    ::testing::Values(
        // Left, in each form, then text inserted.
        TtyCase{"LeftCsi", one(kNekoSuki + times("\x1b[D", 3) + kGa), kStored, utf8(u8"ねこ が すき")},
        TtyCase{"LeftSs3", one(kNekoSuki + times("\x1bOD", 3) + kGa), kStored, ""},
        TtyCase{"ShiftLeft", one(kNekoSuki + times("\x1b[1;2D", 3) + kGa), kStored, ""},
        TtyCase{"AltLeft", one(kNekoSuki + times("\x1b[1;3D", 3) + kGa), kStored, ""},
        TtyCase{"RxvtShiftLeft", one(kNekoSuki + times("\x1b[d", 3) + kGa), kStored, ""},
        TtyCase{"RxvtAltLeft", one(kNekoSuki + times("\x1b\x1b[D", 3) + kGa), kStored, ""},
        // Right.
        TtyCase{"RightCsi", one(utf8(u8"こ すき") + kHome + utf8(u8"ね") + "\x1b[C" + kGa), kStored, ""},
        TtyCase{"RightSs3", one(utf8(u8"こ すき") + kHome + utf8(u8"ね") + "\x1bOC" + kGa), kStored, ""},
        TtyCase{"AltRight", one(utf8(u8"こ すき") + kHome + utf8(u8"ね") + "\x1b[1;3C" + kGa), kStored, ""},
        // Home.
        TtyCase{"HomeSs3", one(utf8(u8"こ が すき") + "\x1bOH" + utf8(u8"ね")), kStored, ""},
        TtyCase{"HomeTmux", one(utf8(u8"こ が すき") + "\x1b[1~" + utf8(u8"ね")), kStored, ""},
        TtyCase{"HomeRxvt", one(utf8(u8"こ が すき") + "\x1b[7~" + utf8(u8"ね")), kStored, ""},
        TtyCase{"CtrlHome", one(utf8(u8"こ が すき") + "\x1b[1;5H" + utf8(u8"ね")), kStored, ""},
        // End.
        TtyCase{"EndCsi", one(utf8(u8"ねこ が") + kHome + "\x1b[F" + utf8(u8" すき")), kStored, ""},
        TtyCase{"EndSs3", one(utf8(u8"ねこ が") + kHome + "\x1bOF" + utf8(u8" すき")), kStored, ""},
        TtyCase{"EndTmux", one(utf8(u8"ねこ が") + kHome + "\x1b[4~" + utf8(u8" すき")), kStored, ""},
        TtyCase{"EndRxvt", one(utf8(u8"ねこ が") + kHome + "\x1b[8~" + utf8(u8" すき")), kStored, ""},
        // Delete.
        TtyCase{"Delete", one(utf8(u8"ねこ が すきx") + kLeft + "\x1b[3~"), kStored, ""},
        TtyCase{"CtrlDelete", one(utf8(u8"ねこ が すきx") + kLeft + "\x1b[3;5~"), kStored, ""},
        TtyCase{"RxvtShiftDelete", one(utf8(u8"ねこ が すきx") + kLeft + "\x1b[3$"), kStored, ""},
        TtyCase{"RxvtCtrlDelete", one(utf8(u8"ねこ が すきx") + kLeft + "\x1b[3^"), kStored, ""},
        // By word.
        TtyCase{"CtrlLeft", one(kNekoSuki + "\x1b[1;5D" + utf8(u8"が ")), kStored, ""},
        TtyCase{"RxvtCtrlLeft", one(kNekoSuki + "\x1bOd" + utf8(u8"が ")), kStored, ""},
        TtyCase{"CtrlRight", one(kNekoSuki + kHome + "\x1b[1;5C" + kGa), kStored, ""},
        TtyCase{"RxvtCtrlRight", one(kNekoSuki + kHome + "\x1bOc" + kGa), kStored, ""},
        // Keys without a use, and Up and Down with no line before.
        TtyCase{"IgnoredKeys",
                one(utf8(u8"ねこ が") + "\x1b[2~\x1b[5~\x1b[6~\x1bOP\x1b[15~\x1b[24;2~\x1b[[A\x1b[[E\x1b[E" +
                    utf8(u8" すき")),
                kStored, utf8(u8"ねこ が すき")},
        TtyCase{"UpAndDownWithoutHistory", one(utf8(u8"ねこ が すき") + "\x1b[A\x1b[B"), kStored,
                utf8(u8"ねこ が すき")},
        TtyCase{"ControlBytesStayDropped", one(utf8(u8"ねこ\x01\x05\x03\x1a\x09 が すき")), kStored, ""},
        // Split across reads.
        TtyCase{"SplitSequences", {kNekoSuki + "\x1b", "[", "D\x1b[D\x1b", "[D" + kGa}, kStored, ""},
        TtyCase{"SplitModifier", {kNekoSuki + "\x1b[1;", "5D", utf8(u8"が ")}, kStored, ""},
        // What is no sequence keeps the byte rules: ESC is stored (and normalized).
        TtyCase{"EscapeAloneAtTheEnd", {utf8(u8"ねこ が すき "), "\x1b"}, "ねこ が すき",
                utf8(u8"ねこ が すき ?")},
        TtyCase{"EscapeAndALetter", one(utf8(u8"ねこ が すき \x1bx")), "ねこ が すき x",
                utf8(u8"ねこ が すき ?x")}),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Editing, KeySequenceE2e,
    ::testing::Values(
        TtyCase{"InsertADoubleByteCharacterMidLineAtTheLimit",
                one(kLine66 + kHome + utf8(u8"あい") + "z"), "あ" + kLine66Stored, ""},
        TtyCase{"BackspaceOverADoubleByteCharacterMidLine",
                one(utf8(u8"ねこ がが すき") + kHome + times(kRight, 4) + "\x7f"), kStored,
                utf8(u8"ねこ が すき")},
        TtyCase{"DeleteOverADoubleByteCharacterMidLine",
                one(utf8(u8"ねこ がが すき") + kHome + times(kRight, 3) + "\x1b[3~"), kStored, ""},
        TtyCase{"CtrlWOverMixedWords", one(utf8(u8"ねこ が abcすき\x17すき")), kStored, ""},
        TtyCase{"CtrlWBackToAFullWidthSpace", one(utf8(u8"ねこ　が　すきdesu\x17すき")), kStored,
                utf8(u8"ねこ　が　すき")},
        TtyCase{"CtrlU", one(utf8(u8"いぬ だ") + kLeft + utf8(u8"\x15ねこ が すき")), kStored, ""},
        // Characters without a Shift-JIS form: the geta mark, a separator to her.
        TtyCase{"TypedYoshi", {utf8(u8"ごはん"), utf8(u8"𠮷"), utf8(u8"野家 が すき")},
                "ごはん 野家 が すき", utf8(u8"ごはん〓野家 が すき")},
        TtyCase{"PastedEmojiAndHangul", one(utf8(u8"ねこ🐱とり 한 が すき")), "ねこ とり が すき",
                utf8(u8"ねこ〓とり 〓 が すき")},
        TtyCase{"ZeroWidthAndVariationSelectorsDropped", one(utf8(u8"ねこ\u200b が す\u0301き\ufe0f")),
                kStored, utf8(u8"ねこ が すき")}),
    [](const auto& test) { return std::string(test.param.name); });

// A paste past the limit, its last character cut in half (亜: its second byte in the
// lead-byte range): no mark for the byte that is not stored.
TEST_F(EditingKeysE2e, APastePastTheLimitShowsNoStrayMark) {
  auto talk = startTalk();
  // The first byte of 亜 fits; each second byte looks like a lead that does not, and goes
  // with the byte after it, the last one with the "a".
  talk->type(kLine66 + utf8(u8"亜亜亜") + "a");
  ASSERT_TRUE(talk->waitFor([&] { return talk->transcript().find(utf8(u8"わに ぶた x")) != std::string::npos; }));
  ASSERT_TRUE(talk->waitFor([&] { return talk->row(21) == kLine66; })) << talk->screen();
  finish(*talk);
  EXPECT_EQ(talk->transcript().find('?'), std::string::npos);
  expectGained(sentenceRecordBytes(kLine66Stored));
}

// Up brings back the line of before, which is then edited into the answer.
TEST_F(EditingKeysE2e, UpBringsBackALineToEdit) {
  auto talk = startTalk();
  talk->type(utf8(u8"ねこ が すき") + "\r");
  ASSERT_TRUE(talk->waitForRow(16, utf8(u8"「ねこ」 って なに ？"))) << talk->screen();
  talk->type("\x1b[A");
  ASSERT_TRUE(talk->waitForRow(21, utf8(u8"ねこ が すき"))) << talk->screen();
  talk->type("\x1b[B\x1b[A\x17\x17" + utf8(u8"です"));
  ASSERT_TRUE(talk->waitFor([&] { return talk->row(21) == utf8(u8"ねこ です"); })) << talk->screen();
  finish(*talk);
  expectGained(sentenceRecordBytes(kStored) + sentenceRecordBytes("ねこ です"));
}

// Ctrl-L with the cursor mid-line draws the line with the cursor where it stood.
TEST_F(EditingKeysE2e, ARedrawKeepsTheCursorWhereItStands) {
  auto talk = startTalk();
  talk->type(kNekoSuki + times(kLeft, 3));
  ASSERT_TRUE(talk->waitFor([&] { return talk->cursor() == Position{21, 5}; })) << talk->screen();
  const std::size_t before = talk->transcript().size();
  talk->type("\x0c");
  ASSERT_TRUE(talk->waitFor([&] {
    return talk->transcript().find("\x1b[2J", before) != std::string::npos &&
           talk->row(21) == kNekoSuki && talk->cursor() == Position{21, 5};
  })) << talk->screen();
  talk->type(kGa);
  finish(*talk);
  expectGained(sentenceRecordBytes(kStored));
}

} // namespace
} // namespace e2e
