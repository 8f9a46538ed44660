// talk with its lines from a pipe and its screen a window smaller than 80x23: nobody is
// there to resize the window for the lines, so the notice is shown once and the
// conversation goes on in the window there is.

#include <gtest/gtest.h>

#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"

namespace e2e {
namespace {

TEST(PipedSmallWindow, ShowsTheNoticeOnceThenDrawsAndAnswers) {
  ScratchFolder folder("piped-small");
  ASSERT_EQ(seedDictionary(folder.path()), "");
  installExclusionFile(folder.path());
  Launch launch = talkLaunch(folder.path(), kAfternoon);
  launch.rows = 20;
  launch.columns = 60;
  launch.standardInput = utf8(u8"ぺけぽよ を みた") + "\n";
  TerminalSession talk(launch);
  ASSERT_EQ(talk.startError(), "");
  ASSERT_EQ(talk.waitExit(), Ending::exited(0)) << talk.screen();

  const std::string& shown = talk.transcript();
  const std::string notice = "Please make the window at least 80x23 (now 60x20)";
  const std::size_t noticeAt = shown.find(notice);
  ASSERT_NE(noticeAt, std::string::npos) << shown;
  EXPECT_EQ(shown.find(notice, noticeAt + 1), std::string::npos) << "the notice came twice";
  // After it: the screen, the greeting, the question about the new word, the farewell.
  std::size_t from = noticeAt;
  for (const std::u8string_view text :
       {std::u8string_view(u8"ルミナコトバ"), std::u8string_view(u8"大須ういろうの時間"),
        std::u8string_view(u8"「ぺけぽよ」 って"), std::u8string_view(u8"じゃ さよなら")}) {
    const std::size_t at = shown.find(utf8(text), from);
    ASSERT_NE(at, std::string::npos) << "not shown after the notice: " << utf8(text);
    from = at;
  }
}

} // namespace
} // namespace e2e
