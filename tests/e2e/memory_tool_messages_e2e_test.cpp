// kotoba-memory's messages as a user meets them: each one starts with the program's name,
// names the folder or file, says why and, where there is one, what to do; a search or a
// range that finds nothing says so.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"

namespace e2e {
namespace {

TEST(MemoryToolMessages, SayWhatIsWrongAndWhatToDo) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::string memory = scratch / "memory";
  const std::string empty = scratch / "empty";
  const std::string missing = scratch / "missing";
  ASSERT_EQ(::mkdir(memory.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(empty.c_str(), 0700), 0);
  ASSERT_EQ(seedDictionary(memory), "");
  writeFile(scratch / "slot.txt", "kotoba-memory export 2\nw 1 a ;\n");
  writeFile(scratch / "gap.txt", "kotoba-memory export 2\ns 1 a\ns 3 b\n");
  const std::vector<std::string> home = {"HOME=" + scratch.path()};

  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int status;
    std::string output;
    std::string errors;
  } cases[] = {
      {{"--memory", missing, "stats"}, {}, 2, "",
       "kotoba-memory: cannot enter the memory folder " + missing +
           ": No such file or directory; run kotoba --memory " + missing +
           " once to make her memory\n"},
      {{"stats"}, home, 2, "",
       "kotoba-memory: cannot enter the memory folder " + scratch.path() +
           "/.local/share/kotoba: No such file or directory; run kotoba once to make her memory\n"},
      {{"--memory", empty, "sentences"}, {}, 2, "",
       "kotoba-memory: cannot open BUN.DAT in " + empty +
           ": No such file or directory; run kotoba --memory " + empty +
           " once to make her memory\n"},
      {{"--memory", memory, "find", utf8(u8"いぬ")}, {}, 1, "",
       "kotoba-memory: find: nothing in BUN.DAT or MATRIX.DAT holds " + utf8(u8"いぬ") + "\n"},
      {{"--memory", memory, "sentences", "--from", "30"}, {}, 1, "",
       "kotoba-memory: BUN.DAT holds 8 sentences, none from 30 on\n"},
      {{"--memory", memory, "sentences", "--from", "5", "--to", "2"}, {}, 2, "",
       "kotoba-memory: sentences: --to 2 comes before --from 5 (kotoba-memory --help shows the "
       "usage)\n"},
      {{"--memory", memory, "words", utf8(u8"よい"), utf8(u8"いぬ")}, {}, 1,
       utf8(u8"よい") + "\t4 5 6\n",
       "kotoba-memory: no such word in MATRIX.DAT: " + utf8(u8"いぬ") + "\n"},
      {{"--memory", memory, "import", "slot.txt"}, {}, 2, "",
       "kotoba-memory: " + scratch.path() +
           "/slot.txt line 2: a slot is not a number from 0 to 65535: \";\"; nothing changed\n"},
      {{"--memory", memory, "import", "gap.txt"}, {}, 2, "",
       "kotoba-memory: " + scratch.path() +
           "/gap.txt line 3: sentence 2 expected here, not 3 (kotoba-memory forget N takes a "
           "sentence out and renumbers the rest); nothing changed\n"},
      // What kotoba asks: the folder's path as given, or made absolute; whether it is full.
      {{"--memory", memory, "folder"}, {}, 0, memory + "\n", ""},
      {{"--memory", "memory", "folder"}, {}, 0, memory + "\n", ""},
      {{"folder"}, home, 2, "",
       "kotoba-memory: cannot enter the memory folder " + scratch.path() +
           "/.local/share/kotoba: No such file or directory; run kotoba once to make her memory\n"},
      {{"--memory", memory, "folder", "x"}, {}, 2, "",
       "kotoba-memory: folder takes no arguments (kotoba-memory --help shows the usage)\n"},
      {{"--memory", memory, "full"}, {}, 1, "", ""},
      {{"--memory", empty, "full"}, {}, 1, "", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {KOTOBA_MEMORY_TOOL_PATH};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandResult run = runCommand(arguments, scratch.path(), c.environment);
    const std::string context = c.arguments.back();
    EXPECT_EQ(run.status, c.status) << context;
    EXPECT_EQ(run.output, c.output) << context;
    EXPECT_EQ(run.errors, c.errors) << context;
  }
}

} // namespace
} // namespace e2e
