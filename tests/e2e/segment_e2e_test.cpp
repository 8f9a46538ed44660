// talk --segment on the real binary with the real MeCab: what is stored for lines typed
// without spaces, a conversation learned and recalled through it, the launcher's way of
// asking for it, and the one line it says when there is no dictionary or no MeCab.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"

namespace e2e {
namespace {

class SegmentTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(seedDictionary(dir_.path()), "");
    installExclusionFile(dir_.path());
  }

  // talk --segment on the piped lines (UTF-8); its transcript.
  std::string talk(const std::string& lines, std::vector<std::string> environment = {}) {
    Launch launch = talkLaunch(dir_.path(), kAfternoon);
    launch.arguments.push_back("--segment");
    launch.environment = environment;
    const testkit::RunResult result = runPiped(launch, lines);
    EXPECT_EQ(result.exitStatus, 0) << result.console;
    return result.console;
  }

  // The sentences of BUN.DAT (Shift-JIS), each without its padding.
  std::vector<std::string> sentences() const {
    const std::string bytes = readFile(dir_ / "BUN.DAT");
    std::vector<std::string> records;
    for (std::size_t at = 0; at + 68 <= bytes.size(); at += 68) {
      const std::string record = bytes.substr(at, 68);
      records.push_back(record.substr(0, record.find('\0')));
    }
    return records;
  }

  bool stored(const std::string& sentence) const {
    for (const std::string& record : sentences()) {
      if (record == sentence) return true;
    }
    return false;
  }

  ScratchFolder dir_;
};

TEST_F(SegmentTest, LinesWithoutSpacesAreStoredAsIfTheSpacesHadBeenTyped) {
  struct Case {
    const char8_t* typed;
    const char8_t* shown; // after あなた: in the transcript
    const char* stored;   // Shift-JIS; empty: nothing stored
  };
  const Case cases[] = {
      {u8"きょうはいいてんきだね", u8"きょう は いい てんき だ ね", "きょう は いい てんき だ ね"},
      // A space anywhere: the user's own segmentation.
      {u8"ねこ がすき", u8"ねこ がすき", "ねこ がすき"},
      {u8"うさぎ　がすき", u8"うさぎ　がすき", "うさぎ がすき"},
      // Seed words: kept whole where their ends are token ends (MeCab: つば|きせん|ぱい).
      {u8"つばきせんぱい", u8"つばきせんぱい", "つばきせんぱい"},
      {u8"椿先輩がすき", u8"椿先輩 が すき", "椿先輩 が すき"},
      // 60 bytes: room for the first 8 of 11 spaces; punctuation takes none.
      {u8"あかいはなとあおいそら、しろいくもときいろいつき、くろいねこ",
       u8"あかい は な と あおい そら、しろい くも と きいろいつき、くろいねこ",
       "あかい は な と あおい そら しろい くも と きいろいつき くろいねこ"},
      {u8"！！？？", u8"！！？？", ""},
  };
  std::string lines;
  for (const Case& c : cases) lines += utf8(c.typed) + "\n";
  const std::string transcript = talk(lines + "\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.typed));
    EXPECT_NE(transcript.find(utf8(u8"あなた: ") + utf8(c.shown) + "\n"), std::string::npos)
        << transcript;
    if (c.stored[0] != '\0') {
      EXPECT_TRUE(stored(c.stored));
    }
  }
  // 30 kana and 8 spaces: the limit of 68 bytes in Shift-JIS.
  EXPECT_EQ(utf8(cases[5].shown).size(), 30u * 3 + 8);
  for (const std::string& record : sentences()) {
    EXPECT_EQ(record.find("！"), std::string::npos);
    EXPECT_NE(record, "つば きせん ぱい");
  }
}

TEST_F(SegmentTest, AWordLearnedFromUnspacedLinesIsRecalled) {
  const std::string transcript = talk(utf8(u8"うさぎだよ\n耳の長い動物\nうさぎだよ\n\n"));
  EXPECT_EQ(transcript, utf8(u8"汐凪ミオ: ３時　大須ういろうの時間\n"
                             u8"あなた: うさぎ だ よ\n"
                             u8"汐凪ミオ: 「うさぎ」 って なに ？\n"
                             u8"あなた: 耳 の 長い 動物\n"
                             u8"汐凪ミオ: 「長い」 って どういうこと ？\n"
                             u8"あなた: うさぎ だ よ\n"
                             u8"汐凪ミオ: 耳 の 長い 動物\n"
                             u8"汐凪ミオ: 覚えた新しい 言葉 は 2 個 。じゃ さよなら\n"));
}

// The launcher passes it on, asked by option or by KOTOBA_SEGMENT=1.
TEST_F(SegmentTest, TheLauncherAsksForItByOptionOrEnvironment) {
  for (const bool byEnvironment : {false, true}) {
    SCOPED_TRACE(byEnvironment ? "KOTOBA_SEGMENT=1" : "--segment");
    testkit::RunOptions options;
    options.directory = dir_.path();
    options.input = utf8(u8"ねこがすき\n\n");
    options.environment = withEntries(programEnvironment(talkLaunch(dir_.path())),
                                      {"HOME=" + dir_.path(), "KOTOBA_SEGMENT=" +
                                                                  std::string(byEnvironment ? "1" : "")});
    std::vector<std::string> arguments = {"--memory", dir_.path()};
    if (!byEnvironment) arguments.push_back("--segment");
    const testkit::RunResult result =
        testkit::runProgram(std::string(KOTOBA_BUILD_DIR) + "/kotoba", arguments, options);
    EXPECT_EQ(result.exitStatus, 0) << result.console;
    EXPECT_NE(result.console.find(utf8(u8"あなた: ねこ が すき\n")), std::string::npos)
        << result.console;
  }
}

// A dictionary that is not there: one line, status 2, her memory not touched.
TEST_F(SegmentTest, WithoutItsDictionaryItSaysSoInOneLine) {
  writeFile(dir_ / "mecabrc", "dicdir = " + (dir_ / "no-dictionary") + "\n");
  const auto before = folderTree(dir_.path());
  Launch launch = talkLaunch(dir_.path());
  launch.arguments.push_back("--segment");
  launch.environment = {"MECABRC=" + (dir_ / "mecabrc")};
  const testkit::RunResult result = runPiped(launch, utf8(u8"ねこがすき\n\n"));
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, "");
  const std::string& said = result.console;
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_EQ(said.rfind("talk --segment: word segmentation is not available: ", 0), 0u) << said;
  EXPECT_NE(said.find("no-dictionary"), std::string::npos) << said;
  EXPECT_TRUE(folderTree(dir_.path()) == before);
}

// Configured with MeCab hidden, the build goes on without segmentation and says so.
TEST(SegmentBuildTest, ABuildWithoutMecabConfiguresAndSaysSo) {
  ScratchFolder tree;
  const CommandResult result =
      runCommand({KOTOBA_CMAKE_COMMAND, "-S", KOTOBA_SOURCE_DIR, "-B", tree.path(),
                  "-DKOTOBA_TESTS=OFF", "-DKOTOBA_BENCH=OFF", "-DCMAKE_IGNORE_PREFIX_PATH=/usr"},
                 tree.path());
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_NE(result.output.find("Word segmentation: not built, mecab.h not found"), std::string::npos)
      << result.output;
}

} // namespace
} // namespace e2e
