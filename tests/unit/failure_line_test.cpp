#include "learning/failure_line.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The one form of the English line, whole, and cut where the room ends, always terminated.
TEST(FailureLine, FileReasonAndFixInOneFormCutToTheRoom) {
  char line[64];
  int length = formatFailureLine(line, sizeof line, "BUN.DAT", "No such file or directory",
                                 "run seeddict");
  EXPECT_EQ(std::string(line), "BUN.DAT: No such file or directory - run seeddict");
  EXPECT_EQ(length, static_cast<int>(std::string(line).size()));

  char small[12];
  length = formatFailureLine(small, sizeof small, "/a/long/folder", "why", "fix");
  EXPECT_EQ(length, 11);
  EXPECT_EQ(std::string(small), "/a/long/fol");

  length = formatFailureLine(small, sizeof small, "F", "", "");
  EXPECT_EQ(std::string(small), "F:  - ");
  EXPECT_EQ(length, 6);
}

} // namespace
