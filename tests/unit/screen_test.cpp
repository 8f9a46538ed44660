#include "talk/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scripted_console.h"

namespace {

// A reply can come from the learning files: none of its bytes may reach the terminal as
// a control byte, while the files keep them (only what is shown changes).
TEST(Screen, ReplyShowsControlBytesAsMarks) {
  ScriptedConsole console;
  const char reply[] = "\x82\xcb\n\x82\xb1\b\x1b[2J\x7f\t";
  showReply(console, reply);
  const std::string blank(80, ' ');
  EXPECT_EQ(console.stream, "\x1b[16;1H" + blank + "\x1b[16;1H\x82\xcb?\x82\xb1??[2J??");
  EXPECT_EQ(std::string(reply), "\x82\xcb\n\x82\xb1\b\x1b[2J\x7f\t");
}

TEST(Screen, LabelsAndTitleStandWhereTheyBelong) {
  ScriptedConsole console;
  drawScreen(console);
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
