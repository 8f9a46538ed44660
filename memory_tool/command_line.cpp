#include "memory_tool/command_line.h"

#include "memory_tool/memory_backups.h"
#include "memory_tool/memory_check.h"
#include "memory_tool/memory_export.h"
#include "memory_tool/memory_find.h"
#include "memory_tool/memory_folder.h"
#include "memory_tool/memory_full.h"
#include "memory_tool/memory_import.h"
#include "memory_tool/memory_init.h"
#include "memory_tool/memory_restore.h"
#include "memory_tool/memory_sentences.h"
#include "memory_tool/memory_stats.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/memory_words.h"
#include "memory_tool/text_output.h"
#include "platform/file_system.h"

namespace {

constexpr int kPathCapacity = 4096;
constexpr int kMaxArguments = 1024;

constexpr char kUsage[] =
    "Usage: kotoba-memory [--memory DIR] COMMAND [ARGUMENTS]\n"
    "Looks into her memory (BUN.DAT and MATRIX.DAT), checks it, searches it, and exports\n"
    "it as text or imports it from such a text.\n"
    "\n"
    "Commands:\n"
    "  stats                          counts, file sizes, and a torn tail if there is one\n"
    "  sentences [--from N] [--to N]  each sentence with its number\n"
    "  words [--sentences] [WORD...]  each word entry with its sentence numbers, or with\n"
    "                                 the sentences themselves\n"
    "  find TEXT                      the sentences that hold TEXT, and its word entry\n"
    "  check                          damage and oddities, one line each; status 0 when\n"
    "                                 clean, 1 when something was found, 2 on an error\n"
    "  export [FILE]                  the whole memory as UTF-8 text, to FILE or to\n"
    "                                 standard output\n"
    "  import FILE                    replaces the memory by an export, all or nothing\n"
    "  backups                        the pairs kept before each replacement (seeddict,\n"
    "                                 import, restore), in backups/, newest last\n"
    "  restore NAME                   puts the backup NAME back, all or nothing; the\n"
    "                                 memory it replaces is kept as a backup too\n"
    "  folder                         the memory folder's absolute path\n"
    "  full                           40000 when her memory is full (no new sentence is\n"
    "                                 stored; status 0), else nothing and status 1\n"
    "  init [--from DIR] [--exclusions FILE]\n"
    "                                 the first run, which kotoba does: makes the folder\n"
    "                                 (0700) when missing; in a folder of your own that\n"
    "                                 holds no memory, copies DIR's or makes a fresh one\n"
    "                                 (seeddict's); gives one without JYOGAI.TNG FILE\n"
    "\n"
    "Options:\n"
    "  --memory DIR        the memory folder; default $KOTOBA_MEMORY, else\n"
    "                      ${XDG_DATA_HOME:-$HOME/.local/share}/kotoba\n"
    "  --console-encoding  the encoding talk speaks in this locale, shift-jis or\n"
    "                      utf-8 (what the listings show and the arguments are in)\n"
    "  --help              this text\n"
    "  --version           the version\n"
    "\n"
    "init, export, import and restore take the memory's lock: while a talk or seeddict runs on\n"
    "the memory they change nothing and end with status 3, so that a later try may work.\n"
    "\n"
    "In texts, \\\\ is a backslash, \\0 a NUL byte and \\xHH any byte.\n";

// An option that only prints: the text, and the command line ends.
int answer(MemoryTool& tool, const char* text) {
  tool.out.put(text);
  return tool.out.flush() ? kStatusSuccess : kStatusError;
}

// "--memory=DIR": the DIR, or nullptr.
const char* valueAfter(const char* argument, const char* option) {
  while (*option != '\0') {
    if (*argument++ != *option++) return nullptr;
  }
  return *argument == '=' ? argument + 1 : nullptr;
}

// FILE as a path that stays right after the memory folder is entered.
const char* absolutePath(FileSystem& fileSystem, const char* file) {
  static char path[kPathCapacity];
  if (file[0] == '/') return file;
  const int length = fileSystem.currentFolder(path, kPathCapacity);
  if (length < 0) return nullptr;
  int at = length;
  if (at + 1 >= kPathCapacity) return nullptr;
  path[at++] = '/';
  for (const char* p = file; *p != '\0'; ++p) {
    if (at + 1 >= kPathCapacity) return nullptr;
    path[at++] = *p;
  }
  path[at] = '\0';
  return path;
}

// init's options; the exit status of a usage error, or -1.
int readFirstRun(MemoryTool& tool, int count, const char* const* arguments, FirstRun& run) {
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (sameText(argument, "--launcher")) { // kotoba's own lines begin "kotoba: "
      tool.name = "kotoba";
      continue;
    }
    const bool isFrom = sameText(argument, "--from");
    if (!isFrom && !sameText(argument, "--exclusions")) {
      return reportUsageError(tool, "init takes --from DIR and --exclusions FILE, not ", argument);
    }
    if (i + 1 == count || arguments[i + 1][0] == '\0') {
      return reportUsageError(tool, argument, isFrom ? " needs a folder" : " needs a file");
    }
    // Still the same file once the memory folder is entered.
    static char paths[2][kPathCapacity];
    const char* path = absolutePath(tool.fileSystem, arguments[++i]);
    if (path == nullptr) return reportUsageError(tool, "the path is too long: ", arguments[i]);
    char* kept = paths[isFrom ? 0 : 1];
    int length = 0;
    for (; path[length] != '\0'; ++length) kept[length] = path[length];
    kept[length] = '\0';
    (isFrom ? run.from : run.exclusions) = kept;
  }
  return -1;
}

} // namespace

int runMemoryTool(MemoryTool& tool, const ToolProcess& process, int argc, const char* const argv[]) {
  static const char* positional[kMaxArguments];
  int count = 0;
  const char* memoryOption = nullptr;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!optionsEnded) {
      if (sameText(argument, "--")) {
        optionsEnded = true;
        continue;
      }
      if (sameText(argument, "--help") || sameText(argument, "-h")) return answer(tool, kUsage);
      if (sameText(argument, "--version")) return answer(tool, process.version);
      if (sameText(argument, "--console-encoding")) {
        const bool shiftJis = tool.encoding == TerminalEncoding::shiftJis;
        return answer(tool, shiftJis ? "shift-jis\n" : "utf-8\n");
      }
      if (sameText(argument, "--memory")) {
        if (i + 1 == argc) return reportUsageError(tool, "--memory needs a folder");
        memoryOption = argv[++i];
        continue;
      }
      if (const char* value = valueAfter(argument, "--memory")) {
        memoryOption = value;
        continue;
      }
    }
    if (count == kMaxArguments) return reportUsageError(tool, "too many arguments");
    positional[count++] = argument;
  }
  if (count == 0) return reportUsageError(tool, "no command given");
  const char* command = positional[0];
  const char* const* arguments = positional + 1;
  const int argumentCount = count - 1;

  const bool isInit = sameText(command, "init");
  FirstRun firstRun;
  if (isInit) {
    const int status = readFirstRun(tool, argumentCount, arguments, firstRun);
    if (status >= 0) return status;
  }
  const bool isExport = sameText(command, "export");
  const bool isFolder = sameText(command, "folder");
  const bool isImport = sameText(command, "import");
  const char* file = nullptr;
  if (isExport || isImport) {
    if (argumentCount > 1 || (isImport && argumentCount == 0)) {
      return reportUsageError(tool, isImport ? "import needs one FILE"
                                             : "export takes at most one FILE");
    }
    if (argumentCount == 1 && !sameText(arguments[0], "-")) {
      file = absolutePath(tool.fileSystem, arguments[0]);
      if (file == nullptr) return reportUsageError(tool, "the path is too long: ", arguments[0]);
    }
    if (isImport && file == nullptr) return reportUsageError(tool, "import needs a FILE, not -");
  } else if (!sameText(command, "stats") && !sameText(command, "sentences") &&
             !sameText(command, "words") && !sameText(command, "find") &&
             !sameText(command, "check") && !sameText(command, "backups") &&
             !sameText(command, "restore") && !sameText(command, "full") && !isFolder &&
             !isInit) {
    return reportUsageError(tool, "unknown command ", command);
  }
  if ((sameText(command, "stats") || sameText(command, "check") || sameText(command, "backups") ||
       sameText(command, "full") || isFolder) &&
      argumentCount > 0) {
    return reportUsageError(tool, command, " takes no arguments");
  }
  if (sameText(command, "restore") && argumentCount != 1) {
    return reportUsageError(tool, "restore needs one NAME (kotoba-memory backups lists them)");
  }

  static char folder[kPathCapacity];
  if (chooseMemoryFolder(memoryOption, process.memoryVariable, process.dataHome, process.home,
                         folder, kPathCapacity) < 0) {
    reportError(tool, "no memory folder: give --memory DIR, or set KOTOBA_MEMORY or HOME");
    return kStatusError;
  }
  tool.folder = folder;
  tool.folderOption = memoryOption;
  // The first run makes the folder it needs, each missing folder 0700.
  if (isInit && tool.fileSystem.makeFolders(folder) != 0) {
    ToolMessage(tool).text("cannot make the memory folder ").text(folder).text(": ")
        .text(tool.fileSystem.lastFailure()).end();
    return kStatusError;
  }
  const int entered = tool.fileSystem.enterFolder(folder);
  if (entered != 0) {
    ToolMessage message(tool);
    message.text("cannot enter the memory folder ").text(folder).text(": ")
        .text(tool.fileSystem.lastFailure());
    if (entered == FileSystem::kNoSuchName) message.makeMemoryFix();
    message.end();
    return kStatusError;
  }

  if (sameText(command, "stats")) return showStats(tool);
  if (sameText(command, "check")) return checkMemory(tool);
  if (sameText(command, "sentences")) return runSentences(tool, argumentCount, arguments);
  if (sameText(command, "words")) return runWords(tool, argumentCount, arguments);
  if (sameText(command, "find")) return runFind(tool, argumentCount, arguments);
  if (sameText(command, "backups")) return listBackups(tool);
  if (sameText(command, "restore")) return restoreMemory(tool, arguments[0]);
  if (sameText(command, "full")) return showWhetherFull(tool);
  if (isInit || isFolder) {
    // The path that kotoba enters, byte for byte.
    static char absolute[kPathCapacity];
    const char* path = folder;
    if (folder[0] != '/') {
      if (tool.fileSystem.currentFolder(absolute, kPathCapacity) < 0) {
        reportError(tool, "cannot tell the path of the memory folder ", folder);
        return kStatusError;
      }
      path = absolute;
    }
    if (isFolder) {
      tool.out.put(path);
      tool.out.put('\n');
      return tool.out.flush() ? kStatusSuccess : kStatusError;
    }
    firstRun.folder = path;
    return initMemory(tool, firstRun);
  }
  if (isExport) return exportMemory(tool, file);
  return importMemory(tool, file);
}
