// talk in a pseudo-terminal under conditions that work against it: a Shift-JIS terminal
// fed bytes from the learning files that are no Shift-JIS text, and a file size limit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/record_bytes.h"

namespace e2e {
namespace {

// What a Shift-JIS terminal may receive as text: printable single bytes, half-width
// katakana and whole double-byte characters, CR LF and backspace; control sequences only
// as ESC [ ... final byte. Empty, or where the first other byte stands.
std::string shiftJisProblems(const std::string& bytes) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = byteAt(i);
    const auto at = [&] { return "byte " + std::to_string(byte) + " at " + std::to_string(i); };
    if (byte == 0x1B) {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return "a lone ESC: " + at();
      i += 2;
      while (i < bytes.size() && (byteAt(i) < 0x40 || byteAt(i) > 0x7E)) {
        if (byteAt(i) < 0x20 || byteAt(i) > 0x7E) return "inside a control sequence: " + at();
        ++i;
      }
      continue;
    }
    if (byte == '\r' || byte == '\n' || byte == '\b') continue;
    if ((byte >= 0x20 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xDF)) continue;
    const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    if (lead && i + 1 < bytes.size()) {
      const unsigned char trail = byteAt(i + 1);
      if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC)) {
        ++i;
        continue;
      }
    }
    return (lead ? "a lead byte without its trail: " : "no text byte: ") + at();
  }
  return "";
}

class HostileTerminal : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_EQ(seedDictionary(dir_.path()), "");
    installExclusionFile(dir_.path());
  }

  // talk behind a shell line that sets its environment or limits first.
  std::unique_ptr<TerminalSession> startTalkAfter(const std::string& shellLine) {
    Launch launch = talkLaunch(dir_.path(), kAfternoon);
    launch.arguments = {"/bin/sh", "-c", shellLine + " exec \"$0\"", KOTOBA_TALK_PATH};
    auto session = std::make_unique<TerminalSession>(launch);
    EXPECT_EQ(session->startError(), "");
    return session;
  }

  ScratchFolder dir_;
};

// A recalled sentence holding an 8-bit CSI (0x9B "2J"), 0xFF and a lone lead byte right
// at its end (before the cursor move that follows it): none of them reaches a Shift-JIS
// terminal raw.
TEST_F(HostileTerminal, AShiftJisTerminalGetsOnlyWholeCharactersFromTheFiles) {
  const std::string locales = dir_ / "locales";
  const std::string make = "mkdir -p " + locales + " && localedef --no-warnings=ascii -i ja_JP -f SHIFT_JIS " + locales +
                           "/ja_JP.SJIS 2>/dev/null; test -d " + locales + "/ja_JP.SJIS";
  ASSERT_EQ(std::system(make.c_str()), 0) << "no Shift-JIS locale (Debian package locales)";

  const std::string sentence = "ほし \x9b" "2J \xff ほし\x82";
  writeFile(dir_ / "BUN.DAT", readFile(dir_ / "BUN.DAT") + sentenceRecordBytes(sentence));
  writeFile(dir_ / "MATRIX.DAT", readFile(dir_ / "MATRIX.DAT") + wordEntryBytes("ほし", {9}));

  auto talk = startTalkAfter("LOCPATH=" + locales + " LC_ALL=ja_JP.SJIS");
  ASSERT_TRUE(talk->waitFor([&] { return talk->transcript().find("\x1b[21;1H") != std::string::npos; }))
      << talk->screen();
  talk->type("ほし が すき ？\r");
  ASSERT_TRUE(talk->waitFor([&] {
    return talk->transcript().find("\x1b[16;1Hほし") != std::string::npos;
  })) << "no recall";
  talk->type("\r");
  EXPECT_EQ(talk->waitExit(), Ending::exited(0));
  const std::string& shown = talk->transcript();
  EXPECT_EQ(shown.find("\x9b" "2J"), std::string::npos);
  EXPECT_EQ(shown.find('\xff'), std::string::npos);
  EXPECT_EQ(shiftJisProblems(shown), "");
}

// Past the file size limit a write fails as on a full disk: the write-error message,
// status 1, and the terminal as it was.
TEST_F(HostileTerminal, AFileSizeLimitEndsWithTheWriteErrorAndTheTerminalRestored) {
  std::string sentences = readFile(dir_ / "BUN.DAT");
  for (int i = 0; i < 12; ++i) sentences += sentenceRecordBytes("うみ が ひろい");
  writeFile(dir_ / "BUN.DAT", sentences); // 1360 bytes, past a limit of 512 or 1024 bytes (blocks of dash or bash)
  auto talk = startTalkAfter("ulimit -f 1 &&");
  ASSERT_TRUE(talk->waitFor([&] { return talk->cursor() == Position{21, 1} && !talk->row(16).empty(); }))
      << talk->screen();
  talk->type(utf8(u8"ねこ が すき だよ\r"));
  ASSERT_TRUE(talk->waitFor([&] { return talk->row(22) == utf8(u8"書き込みエラーが発生しました"); }))
      << talk->screen();
  EXPECT_EQ(talk->waitExit(), Ending::exited(1));
  EXPECT_EQ(sttyForm(talk->mode()), sttyForm(talk->initialMode()));
  EXPECT_EQ(readFile(dir_ / "BUN.DAT"), sentences);
}

} // namespace
} // namespace e2e
