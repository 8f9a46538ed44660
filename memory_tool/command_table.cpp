/*
 * Holds the command table of kotoba-memory, the small functions that its rows run, the lookup by
 * name and the writing of the usage. runMemoryTool asks findCommand for a row, and nearestCommand
 * for a suggestion when there is none. It then lets the row's options, operand limits and needs
 * steer the reading of the arguments and the entering of the memory folder, before it calls the
 * row's run. The run functions therefore rely on their row: operands are already counted, and
 * paths and the folder's path prepared, as its fields ask. writeUsage walks the same rows.
 */
#include "memory_tool/command_table.h"

#include "memory_tool/command_arguments.h"
#include "memory_tool/memory_backups.h"
#include "memory_tool/memory_check.h"
#include "memory_tool/memory_export.h"
#include "memory_tool/memory_find.h"
#include "memory_tool/memory_forget.h"
#include "memory_tool/memory_full.h"
#include "memory_tool/memory_import.h"
#include "memory_tool/memory_init.h"
#include "memory_tool/memory_restore.h"
#include "memory_tool/memory_sentences.h"
#include "memory_tool/memory_stats.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/memory_words.h"
#include "memory_tool/text_output.h"
#include "text/sjis_text.h"

namespace {

// The file an export writes or an import reads; nullptr for standard output ("-").
const char* fileOperand(const CommandArguments& arguments) {
  // keepPaths leaves "-" as it was typed, so the comparison still works after other operands have
  // been made absolute.
  if (arguments.count == 0 || SjisText::equals(arguments.operands[0], "-")) return nullptr;
  return arguments.operands[0];
}

// These adapters give the commands the one signature that ToolCommand::run has. Their rows allow
// no operands, so the arguments go unused, and the status returned becomes the tool's exit status.
int runStats(MemoryTool& tool, const CommandArguments&) { return showStats(tool); }
int runCheck(MemoryTool& tool, const CommandArguments&) { return checkMemory(tool); }
int runBackups(MemoryTool& tool, const CommandArguments&) { return listBackups(tool); }
int runFull(MemoryTool& tool, const CommandArguments&) { return showWhetherFull(tool); }
int runExport(MemoryTool& tool, const CommandArguments& arguments) {
  return exportMemory(tool, fileOperand(arguments));
}
int runImport(MemoryTool& tool, const CommandArguments& arguments) {
  const char* file = fileOperand(arguments);
  // The row demands exactly one operand, so nullptr can only mean "-" here, which import does not
  // take.
  if (file == nullptr) return reportUsageError(tool, "import needs a FILE, not -");
  return importMemory(tool, file);
}
int runRestore(MemoryTool& tool, const CommandArguments& arguments) {
  // The row's least count of 1 is what guarantees that operands[0] exists.
  return restoreMemory(tool, arguments.operands[0]);
}

// The path that kotoba enters, byte for byte.
int runFolder(MemoryTool& tool, const CommandArguments& arguments) {
  // folderPath is set only for rows with kNamesTheFolder; without that bit it would still be
  // nullptr here.
  tool.out.put(arguments.folderPath);
  tool.out.put('\n');
  return tool.out.flush() ? kStatusSuccess : kStatusError;
}

int runInit(MemoryTool& tool, const CommandArguments& arguments) {
  FirstRun run;
  run.folder = arguments.folderPath;
  // An option that was not given comes through as nullptr. Both values are paths, and the memory
  // folder has already been entered by now, so a relative one would point elsewhere:
  // kValuesArePaths in the row makes them absolute beforehand.
  run.from = arguments.value('f');
  run.exclusions = arguments.value('e');
  return initMemory(tool, run);
}

// The letter of an option is its index in CommandArguments::values. It must differ from m, h, V
// and E, which readOptions takes for the common options before it stores anything. The closing {}
// has a null name, which ends the copying in optionsOf.
constexpr option kSentencesOptions[] = {
    {"from", required_argument, nullptr, 'f'}, {"to", required_argument, nullptr, 't'}, {}};
constexpr option kWordsOptions[] = {{"sentences", no_argument, nullptr, 's'}, {}};
constexpr option kForgetOptions[] = {
    {"word", no_argument, nullptr, 'w'}, {"dry-run", no_argument, nullptr, 'n'}, {}};
// --launcher: kotoba's own first run, whose lines begin "kotoba: " (not in the usage).
constexpr option kInitOptions[] = {{"from", required_argument, nullptr, 'f'},
                                   {"exclusions", required_argument, nullptr, 'e'},
                                   {"launcher", no_argument, nullptr, 'L'},
                                   {}};

// The help lines begin at column 33 and end by column 80.
constexpr ToolCommand kCommands[] = {
    {"stats", "", nullptr, 0, 0, nullptr, runStats,
     "counts, file sizes, and a torn tail if there is\none", 0},
    {"sentences", "[--from N] [--to N]", kSentencesOptions, 0, 0, nullptr, runSentences,
     "each sentence with its number", 0},
    {"words", "[--sentences] [WORD...]", kWordsOptions, 0, -1, nullptr, runWords,
     "each word entry with its sentence numbers, or\nwith the sentences themselves", 0},
    {"find", "TEXT", nullptr, 1, 1, "find needs one TEXT", runFind,
     "the sentences that hold TEXT, and its word\nentry (a full-width space is a space)", 0},
    {"check", "", nullptr, 0, 0, nullptr, runCheck,
     "damage and oddities, one line each; status 0\nwhen clean, 1 when something was found, 2 "
     "on\nan error",
     0},
    {"export", "[FILE]", nullptr, 0, 1, "export takes at most one FILE", runExport,
     "the whole memory as UTF-8 text, to FILE or to\nstandard output", kOperandsArePaths},
    {"import", "FILE", nullptr, 1, 1, "import needs one FILE", runImport,
     "replaces the memory by an export, all or\nnothing", kOperandsArePaths},
    {"backups", "", nullptr, 0, 0, nullptr, runBackups,
     "the pairs kept before each replacement\n(seeddict, import, restore, forget), in\nbackups/, "
     "newest last",
     0},
    {"restore", "NAME", nullptr, 1, 1,
     "restore needs the NAME of one backup; kotoba-memory backups lists them", runRestore,
     "puts the backup NAME back, all or nothing; the\nmemory it replaces is kept as a backup too",
     0},
    {"forget", "[--dry-run] N... | --word WORD...", kForgetOptions, 0, -1, nullptr, runForget,
     "forgets the sentences N (or N-M, a range), or\nwith --word the entries of the words, "
     "not\ntheir sentences (words --sentences WORD lists\nthose, forget N forgets them); "
     "--dry-run\nshows what would go",
     0},
    {"folder", "", nullptr, 0, 0, nullptr, runFolder, "the memory folder's absolute path",
     kNamesTheFolder},
    {"full", "", nullptr, 0, 0, nullptr, runFull,
     "40000 when her memory is full (no new sentence\nis stored; status 0), else nothing and "
     "status 1",
     0},
    {"init", "[--from DIR] [--exclusions FILE]", kInitOptions, 0, 0, nullptr, runInit,
     "the first run, which kotoba does: makes the\nfolder (0700) when missing; in a folder of "
     "your\nown that holds no memory, copies DIR's or makes\na fresh one (seeddict's); gives one "
     "without\nJYOGAI.TNG FILE",
     kMakesTheFolder | kValuesArePaths | kNamesTheFolder},
    {"help", "", nullptr, 0, -1, nullptr, nullptr, "this text, as --help", kNeedsNoFolder},
};

// Counted in characters written before the help, so a help line has 33 spaces or signature
// characters in front of it.
constexpr int kHelpColumn = 33;

constexpr char kUsageStart[] =
    "Usage: kotoba-memory [--memory DIR] COMMAND [ARGUMENTS]\n"
    "Looks into her memory (BUN.DAT and MATRIX.DAT), checks it, searches it, and\n"
    "exports it as text or imports it from such a text.\n"
    "\n"
    "Commands:\n";

// This text is fixed, unlike the command lines above it: a change to the common options in
// command_line.cpp has to be repeated here by hand.
constexpr char kUsageEnd[] =
    "\n"
    "Options, before or after the command (--memory=DIR or --memory DIR, any\n"
    "unambiguous abbreviation such as --sent for --sentences; -- ends them):\n"
    "  --memory DIR        the memory folder; default $KOTOBA_MEMORY, else\n"
    "                      ${XDG_DATA_HOME:-$HOME/.local/share}/kotoba\n"
    "  --console-encoding  the encoding talk speaks in this locale, shift-jis or\n"
    "                      utf-8 (what the listings show and the arguments are in)\n"
    "  --help, -h          this text\n"
    "  --version           the version\n"
    "\n"
    "init, export, import, restore and forget take the memory's lock: while a talk\n"
    "or seeddict runs on the memory they change nothing and end with status 3, so\n"
    "that a later try may work.\n"
    "\n"
    "In texts, \\\\ is a backslash, \\0 a NUL byte and \\xHH any byte.\n";

// A count of zero or less writes nothing.
void putSpaces(TextOutput& out, int count) {
  for (int i = 0; i < count; ++i) out.put(' ');
}

// The fewest letters added, removed or changed that make `a` into `b`, or 3 when that is
// more than 2 (or a name is too long to be a command's).
int editDistance(const char* a, const char* b) {
  // Bounds the two rows below, which need one place more than the longest name. A command name
  // added to the table must stay within it, or it is never suggested.
  constexpr int kLongest = 16;
  const int lengthA = SjisText::length(a);
  const int lengthB = SjisText::length(b);
  if (lengthA > kLongest || lengthB > kLongest) return 3;
  int previous[kLongest + 1];
  int current[kLongest + 1];
  // Making the first j letters of `b` out of nothing takes j additions.
  for (int j = 0; j <= lengthB; ++j) previous[j] = j;
  for (int i = 1; i <= lengthA; ++i) {
    current[0] = i;
    for (int j = 1; j <= lengthB; ++j) {
      // previous[j] is the distance from the first i - 1 letters of `a` to the first j of `b`, and
      // current is the same for i letters. For "fnd" and "find" the rows end in 3, 2 and 1: the
      // last d matches, so it takes over the 1 that "fn" to "fin" cost.
      const int change = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      const int removal = previous[j] + 1;
      const int addition = current[j - 1] + 1;
      int best = change < removal ? change : removal;
      if (addition < best) best = addition;
      current[j] = best;
    }
    for (int j = 0; j <= lengthB; ++j) previous[j] = current[j];
  }
  return previous[lengthB] < 3 ? previous[lengthB] : 3;
}

} // namespace

// The match is exact: commands, unlike long options, cannot be abbreviated. The row for help has
// no run function, so a caller must look at kNeedsNoFolder before calling it.
const ToolCommand* findCommand(const char* name) {
  for (const ToolCommand& command : kCommands) {
    if (SjisText::equals(command.name, name)) return &command;
  }
  return nullptr;
}

const ToolCommand* nearestCommand(const char* name) {
  const ToolCommand* nearest = nullptr;
  // Starting at 3, the value editDistance gives for anything too far, lets only distances up to 2
  // win. The strict comparison keeps the earlier row on a tie: "fnl" is two edits from both find
  // and full, and find is suggested.
  int distance = 3;
  for (const ToolCommand& command : kCommands) {
    const int d = editDistance(name, command.name);
    if (d < distance) {
      distance = d;
      nearest = &command;
    }
  }
  return nearest;
}

void writeUsage(TextOutput& out) {
  out.put(kUsageStart);
  for (const ToolCommand& command : kCommands) {
    out.put("  ");
    out.put(command.name);
    int column = 2 + SjisText::length(command.name);
    if (command.operands[0] != '\0') {
      out.put(' ');
      out.put(command.operands);
      column += 1 + SjisText::length(command.operands);
    }
    // At least two spaces must part the signature from its help. That of sentences ends at 31 and
    // just fits, with 31 + 2 = 33; that of init ends at 39, so its help starts on the next line.
    // This also keeps the count passed to putSpaces positive.
    if (column + 2 > kHelpColumn) { // the help on lines of its own
      out.put('\n');
      column = 0;
    }
    putSpaces(out, kHelpColumn - column);
    for (const char* p = command.help; *p != '\0'; ++p) {
      out.put(*p);
      // Indents the continuation lines. The last line feed is written after the loop, so a help
      // text must not end in one of its own.
      if (*p == '\n') putSpaces(out, kHelpColumn);
    }
    out.put('\n');
  }
  out.put(kUsageEnd);
}
