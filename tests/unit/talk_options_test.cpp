#include "talk/talk_options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What talk's arguments ask, whatever their order: --segment wins over --segment=auto,
// an argument that begins with /S or /s keeps her from swapping, the rest is ignored.
TEST(TalkOptions, ReadEveryArgumentInAnyOrder) {
  struct Case {
    std::vector<const char*> arguments; // after the program's name
    bool swapPronouns;
    Segmentation segmentation;
  };
  const Case cases[] = {
      {{}, true, Segmentation::off},
      {{"--segment"}, true, Segmentation::asked},
      {{"--segment=auto"}, true, Segmentation::whenAvailable},
      {{"--segment=auto", "--segment"}, true, Segmentation::asked},
      {{"--segment", "--segment=auto"}, true, Segmentation::asked},
      {{"/S"}, false, Segmentation::off},
      {{"/still", "--segment=auto"}, false, Segmentation::whenAvailable},
      {{"--segment=yes", "-S", "S", "/x"}, true, Segmentation::off},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"talk"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    argv.push_back(nullptr);
    const TalkOptions options = readTalkOptions(static_cast<int>(argv.size()) - 1, argv.data());
    const std::string context = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(options.swapPronouns, c.swapPronouns) << context;
    EXPECT_EQ(options.segmentation, c.segmentation) << context;
  }
}

} // namespace
