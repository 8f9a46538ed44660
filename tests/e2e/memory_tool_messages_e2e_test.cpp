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

// The rows run one after another on the same seeded memory, and they count on it staying as it was
// seeded: the imports are meant to be refused, and so is the forget of sentence 9. A row that
// changed the memory would upset later ones. The last row, for instance, expects no backups, and
// an import that succeeds keeps one.
TEST(MemoryToolMessages, SayWhatIsWrongAndWhatToDo) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::string memory = scratch / "memory";
  // This folder exists but holds no BUN.DAT, so the tool gets inside and fails on the file. That
  // gives a different message from a folder it cannot enter.
  const std::string empty = scratch / "empty";
  // Only the path is made, never the folder: the row that uses it needs the entering itself to
  // fail.
  const std::string missing = scratch / "missing";
  ASSERT_EQ(::mkdir(memory.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(empty.c_str(), 0700), 0);
  // An empty string means the seeding worked. The rows rely on its 8 sentences: --from 7 lists the
  // 7th and 8th, --from 30 finds none, and forget 9 is just past the end.
  ASSERT_EQ(seedDictionary(memory), "");
  writeFile(scratch / "slot.txt", "kotoba-memory export 2\nw 1 a ;\n");
  writeFile(scratch / "gap.txt", "kotoba-memory export 2\ns 1 a\ns 3 b\n");
  // With HOME alone and no --memory, the tool looks under this folder for its memory. The rows
  // that pass no environment all name their folder with --memory.
  const std::vector<std::string> home = {"HOME=" + scratch.path()};
  // The test never makes this folder. It is the hint when --memory names a folder without a
  // memory, and the folder that cannot be entered when --memory is left out. A row that sets
  // KOTOBA_MEMORY expects that path in the hint instead.
  const std::string usual = scratch.path() + "/.local/share/kotoba";
  // Ends the errors about how the command was typed. A missing memory or a bad import file also
  // gives status 2, but without this line.
  const std::string tryHelp = "Try 'kotoba-memory --help'.\n";

  const struct {
    // What follows the program's name. At least one is needed in each row, since the loop takes
    // the last as its label.
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    // 0 is success, 2 a wrong command line, an unreadable memory or a refused import. 1 is a
    // command that ran but found nothing, a forget past the end, or full answering no.
    int status;
    // Compared whole. A row may expect text here and in errors at once: words with one known and
    // one unknown word lists the first here, names the second there and ends with 1.
    std::string output;
    // Also compared whole, so an escape byte in an argument must come back as the text \x1B. It
    // can be filled at status 0 too: backups with none to list says so here and leaves the output
    // empty.
    std::string errors;
  } cases[] = {
      // A folder given by hand may be mistyped: no hint makes a memory there.
      {{"--memory", missing, "stats"}, home, 2, "",
       "kotoba-memory: cannot enter the memory folder " + missing +
           ": No such file or directory; no memory there (kotoba keeps hers in " + usual + ")\n"},
      {{"--memory", empty, "stats"}, home, 2, "",
       "kotoba-memory: cannot open BUN.DAT in " + empty +
           ": No such file or directory; no memory there (kotoba keeps hers in " + usual + ")\n"},
      {{"stats"}, home, 2, "",
       "kotoba-memory: cannot enter the memory folder " + scratch.path() +
           "/.local/share/kotoba: No such file or directory; run kotoba once to make her memory\n"},
      {{"--memory", empty, "sentences"}, {"KOTOBA_MEMORY=" + memory}, 2, "",
       "kotoba-memory: cannot open BUN.DAT in " + empty +
           ": No such file or directory; no memory there (kotoba keeps hers in " + memory + ")\n"},
      {{"sentences"}, {"KOTOBA_MEMORY=" + empty}, 2, "",
       "kotoba-memory: cannot open BUN.DAT in " + empty +
           ": No such file or directory; run kotoba once to make her memory\n"},
      {{"--memory", memory, "find", utf8(u8"いぬ")}, {}, 1, "",
       "kotoba-memory: find: nothing in BUN.DAT or MATRIX.DAT holds " + utf8(u8"いぬ") + "\n"},
      {{"--memory", memory, "sentences", "--from", "30"}, {}, 1, "",
       "kotoba-memory: BUN.DAT holds 8 sentences, none from 30 on\n"},
      {{"--memory", memory, "sentences", "--from", "5", "--to", "2"}, {}, 2, "",
       "kotoba-memory: sentences: --to 2 comes before --from 5\n" + tryHelp},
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
       "kotoba-memory: folder takes no arguments\n" + tryHelp},
      {{"--memory", memory, "full"}, {}, 1, "", ""},
      {{"--memory", empty, "full"}, {}, 1, "", ""},
      // The arguments as the standard commands read them.
      {{"--memory", memory, "words", "--bogus", utf8(u8"ねこ")}, {}, 2, "",
       "kotoba-memory: unrecognized option '--bogus'\n" + tryHelp},
      {{"--memory", memory, "-x"}, {}, 2, "", "kotoba-memory: invalid option -- 'x'\n" + tryHelp},
      {{"-x", "--memory", memory, "stats"}, {}, 2, "",
       "kotoba-memory: invalid option -- 'x'\n" + tryHelp},
      {{"--memory", memory, "stats", "--bogus=\x1b[2J"}, {}, 2, "",
       "kotoba-memory: unrecognized option '--bogus=\\x1B[2J'\n" + tryHelp},
      {{"--memory", memory, "sentences", "--from=7"}, {}, 0,
       "    7  " + utf8(u8"うん") + "\n    8  " + utf8(u8"一号艇の船長さん") + "\n", ""},
      {{"sentences", "--fr", "8", "--memory=" + memory}, {}, 0,
       "    8  " + utf8(u8"一号艇の船長さん") + "\n", ""},
      {{"--memory", memory, "sentences", "--from"}, {}, 2, "",
       "kotoba-memory: option '--from' requires an argument\n" + tryHelp},
      {{"--memory", memory, "sentences", "--from", "x"}, {}, 2, "",
       "kotoba-memory: sentences: --from needs a number from 1, not x\n" + tryHelp},
      {{"--memory", memory, "forget", "--bogus", "1"}, {}, 2, "",
       "kotoba-memory: unrecognized option '--bogus'\n" + tryHelp},
      {{"--memory", memory, "forget", "--dry-run=yes", "1"}, {}, 2, "",
       "kotoba-memory: option '--dry-run' doesn't allow an argument\n" + tryHelp},
      {{"--memory", memory, "forget", "-n", "1"}, {}, 2, "",
       "kotoba-memory: invalid option -- 'n'\n" + tryHelp},
      {{"--memory", memory, "forget", "--bo\x1b[31m"}, {}, 2, "",
       "kotoba-memory: unrecognized option '--bo\\x1B[31m'\n" + tryHelp},
      {{"--memory", memory, "forget", "--dry", "--", "9"}, {}, 1, "",
       "kotoba-memory: forget: 9 goes past the last sentence (8 in BUN.DAT); nothing changed\n"},
      {{"--memory", memory, "stats", "--help=1"}, {}, 2, "",
       "kotoba-memory: option '--help' doesn't allow an argument\n" + tryHelp},
      {{"--memory", memory, "init", "--e"}, {}, 2, "",
       "kotoba-memory: option '--e' requires an argument\n" + tryHelp},
      {{"--m", memory, "words", "--sent", utf8(u8"よい")}, {}, 0,
       utf8(u8"よい") + "\n      4  " + utf8(u8"そうね") + "\n      5  " + utf8(u8"そうなの") +
           "\n      6  " + utf8(u8"そう？") + "\n", ""},
      {{"--memory", memory, "find", "--", "-x"}, {}, 1, "",
       "kotoba-memory: find: nothing in BUN.DAT or MATRIX.DAT holds -x\n"},
      {{"--memory", memory, "stat"}, {}, 2, "",
       "kotoba-memory: unknown command 'stat': did you mean 'stats'?\n" + tryHelp},
      {{"--memory", memory, "exprot"}, {}, 2, "",
       "kotoba-memory: unknown command 'exprot': did you mean 'export'?\n" + tryHelp},
      {{"--memory", memory, "remember"}, {}, 2, "",
       "kotoba-memory: unknown command 'remember'\n" + tryHelp},
      {{"--memory", memory}, {}, 2, "", "kotoba-memory: no command given\n" + tryHelp},
      {{"--memory", memory, "restore"}, {}, 2, "",
       "kotoba-memory: restore needs the NAME of one backup; kotoba-memory backups lists them\n" +
           tryHelp},
      // The TEXT as talk reads a line: a full-width space is a space.
      {{"--memory", memory, "find", utf8(u8"なにか　用なの")}, {}, 0,
       "    2  " + utf8(u8"なにか 用なの ？") + "\n", ""},
      {{"--memory", memory, "find", utf8(u8"なにか　 \t用なの")}, {}, 0,
       "    2  " + utf8(u8"なにか 用なの ？") + "\n", ""},
      {{"--memory", memory, "backups"}, {}, 0, "", "kotoba-memory: no backups in " + memory + "\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {KOTOBA_MEMORY_TOOL_PATH};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // Running in the scratch folder lets rows give slot.txt, gap.txt and memory as relative names,
    // while the expected text holds the absolute path: folder with --memory memory must print the
    // full path of that folder.
    const CommandResult run = runCommand(arguments, scratch.path(), c.environment);
    // Several rows end in the same word, such as stats, so a failure may need the compared texts
    // as well to tell which row it was.
    const std::string context = c.arguments.back();
    // These checks do not stop the loop, so one run shows every row that fails.
    EXPECT_EQ(run.status, c.status) << context;
    EXPECT_EQ(run.output, c.output) << context;
    EXPECT_EQ(run.errors, c.errors) << context;
  }
}

} // namespace
} // namespace e2e
