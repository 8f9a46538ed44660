#include "memory_tool/command_line.h"

#include <getopt.h>

#include "memory_tool/command_arguments.h"
#include "memory_tool/command_table.h"
#include "memory_tool/memory_folder.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "platform/file_system.h"
#include "text/sjis_text.h"

// Read as the standard commands read theirs (getopt_long): --opt=VALUE or --opt VALUE, any
// unambiguous abbreviation, -- to end the options. The options before the command are read
// first, up to the command; then the command's own, where the common ones count too, so
// that --memory may stand before or after it. getopt's own messages are off: each one is
// the tool's, through ToolMessage, which escapes what it quotes.

namespace {

constexpr int kPathCapacity = 4096;
constexpr int kMaxArguments = 1024;
constexpr int kMostOptions = 16;

// The options of every phase.
constexpr option kCommonOptions[] = {
    {"memory", required_argument, nullptr, 'm'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"console-encoding", no_argument, nullptr, 'E'},
};

// A command's options and the common ones, ending in {}.
struct OptionList {
  option entries[kMostOptions + 1] = {}; // getopt_long's table
  int count = 0;                         // entries before the ending {}
};

OptionList optionsOf(const ToolCommand* command) {
  OptionList list;
  if (command != nullptr && command->options != nullptr) {
    for (const option* o = command->options; o->name != nullptr; ++o) list.entries[list.count++] = *o;
  }
  for (const option& o : kCommonOptions) list.entries[list.count++] = o;
  return list;
}

bool startsWith(const char* text, const char* start) {
  while (*start != '\0') {
    if (*text++ != *start++) return false;
  }
  return true;
}

// The "--name" of an argument "--name=value", into `out`.
const char* optionName(const char* argument, char (&out)[64]) {
  int length = 0;
  while (argument[length] != '\0' && argument[length] != '=' && length + 1 < 64) {
    out[length] = argument[length];
    ++length;
  }
  out[length] = '\0';
  return out;
}

// What getopt refused in `argument` (the argument it stopped at): said as the standard
// commands say it, then the pointer to --help. kStatusError.
int reportRefusedOption(MemoryTool& tool, const OptionList& list, const char* argument,
                        int result, int letter) {
  char name[64];
  ToolMessage message(tool);
  if (!startsWith(argument, "--")) {
    const char shortOption[2] = {static_cast<char>(letter), '\0'};
    message.text(result == ':' ? "option requires an argument -- '" : "invalid option -- '")
        .text(shortOption).text("'").usageFix().end();
    return kStatusError;
  }
  optionName(argument, name);
  int matches = 0;
  for (int i = 0; i < list.count; ++i) {
    if (startsWith(list.entries[i].name, name + 2)) ++matches;
  }
  if (result == ':') {
    message.text("option '").text(name).text("' requires an argument");
  } else if (letter != 0) {
    message.text("option '").text(name).text("' doesn't allow an argument");
  } else if (matches > 1) {
    message.text("option '").text(name).text("' is ambiguous");
  } else {
    message.text("unrecognized option '").text(argument).text("'");
  }
  message.usageFix().end();
  return kStatusError;
}

// What the common options ask, the same in either phase.
struct CommonChoices {
  const char* memory = nullptr; // --memory's folder; nullptr: the usual one
  bool help = false;            // --help
  bool version = false;         // --version
  bool encoding = false;        // --console-encoding
};

// Reads the options of `arguments` (its first one is the command, or the program) into
// `values`, with getopt started afresh; `inOrder` stops at the first operand. The index of
// the first operand, or -1 after the message (status in `status`).
int readOptions(MemoryTool& tool, int count, char** arguments, const ToolCommand* command,
                bool inOrder, CommonChoices& common, const char** values, int& status) {
  const OptionList list = optionsOf(command);
  optind = 0; // afresh: getopt keeps state between calls
  opterr = 0;
  for (;;) {
    const int result = getopt_long(count, arguments, inOrder ? "+:h" : ":h", list.entries, nullptr);
    if (result == -1) break;
    if (result == '?' || result == ':') {
      status = reportRefusedOption(tool, list, arguments[optind - 1], result, optopt);
      return -1;
    }
    switch (result) {
    case 'm': common.memory = optarg; break;
    case 'h': common.help = true; break;
    case 'V': common.version = true; break;
    case 'E': common.encoding = true; break;
    default:
      values[static_cast<unsigned char>(result) % CommandArguments::kOptionLetters] =
          optarg != nullptr ? optarg : "";
      break;
    }
  }
  return optind;
}

// An option that only prints: the text, and the command line ends.
int answer(MemoryTool& tool, const char* text) {
  tool.out.put(text);
  return tool.out.flush() ? kStatusSuccess : kStatusError;
}

int answerCommon(MemoryTool& tool, const ToolProcess& process, const CommonChoices& common) {
  if (common.help) {
    writeUsage(tool.out);
    return tool.out.flush() ? kStatusSuccess : kStatusError;
  }
  if (common.version) return answer(tool, process.version);
  return answer(tool, tool.encoding == TerminalEncoding::shiftJis ? "shift-jis\n" : "utf-8\n");
}

// `file` as a path that stays right after the memory folder is entered, in `path`; nullptr
// when it does not fit.
const char* absolutePath(FileSystem& fileSystem, const char* file, char (&path)[kPathCapacity]) {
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

// The paths the command is given, made absolute; -1 after the message.
int keepPaths(MemoryTool& tool, const ToolCommand& command,
              CommandArguments& arguments, const char** operands) {
  static char paths[kMostOptions][kPathCapacity];
  int used = 0;
  auto keep = [&](const char*& value) {
    if (value == nullptr || value[0] == '\0' || SjisText::equals(value, "-")) return true;
    if (used == kMostOptions) return false;
    const char* path = absolutePath(tool.fileSystem, value, paths[used++]);
    if (path == nullptr) {
      reportUsageError(tool, "the path is too long: ", value);
      return false;
    }
    value = path;
    return true;
  };
  if ((command.needs & kValuesArePaths) != 0) {
    for (const char*& value : arguments.values) {
      if (!keep(value)) return -1;
    }
  }
  if ((command.needs & kOperandsArePaths) != 0) {
    for (int i = 0; i < arguments.count; ++i) {
      if (!keep(operands[i])) return -1;
    }
  }
  return 0;
}

// The command of that name, or its message: the nearest one when there is one that near.
const ToolCommand* commandNamed(MemoryTool& tool, const char* name) {
  if (const ToolCommand* command = findCommand(name)) return command;
  ToolMessage message(tool);
  message.text("unknown command '").text(name).text("'");
  if (const ToolCommand* nearest = nearestCommand(name)) {
    message.text(": did you mean '").text(nearest->name).text("'?");
  }
  message.usageFix().end();
  return nullptr;
}

// The folder chosen and entered (made first for init): 0, or -1 after the message.
int enterMemoryFolder(MemoryTool& tool, const ToolProcess& process, const ToolCommand& command,
                      const char* memoryOption) {
  static char folder[kPathCapacity];
  static char usual[kPathCapacity];
  if (chooseMemoryFolder(memoryOption, process.memoryVariable, process.dataHome, process.home,
                         folder, kPathCapacity) < 0) {
    reportError(tool, "no memory folder: give --memory DIR, or set KOTOBA_MEMORY or HOME");
    return -1;
  }
  tool.folder = folder;
  tool.folderOption = memoryOption;
  // Where kotoba keeps her memory when it is not given --memory, for the hint of a folder
  // without one.
  if (chooseMemoryFolder(nullptr, process.memoryVariable, process.dataHome, process.home, usual,
                         kPathCapacity) >= 0) {
    tool.usualFolder = usual;
  }
  if ((command.needs & kMakesTheFolder) != 0 && tool.fileSystem.makeFolders(folder) != 0) {
    ToolMessage(tool).text("cannot make the memory folder ").text(folder).text(": ")
        .text(tool.fileSystem.lastFailure()).end();
    return -1;
  }
  const int entered = tool.fileSystem.enterFolder(folder);
  if (entered != 0) {
    ToolMessage message(tool);
    message.text("cannot enter the memory folder ").text(folder).text(": ")
        .text(tool.fileSystem.lastFailure());
    if (entered == FileSystem::kNoSuchName) message.makeMemoryFix();
    message.end();
    return -1;
  }
  return 0;
}

} // namespace

int runMemoryTool(MemoryTool& tool, const ToolProcess& process, int argc, const char* const argv[]) {
  // getopt reorders what it reads: a copy of the command line, the last entry nullptr.
  static char* arguments[kMaxArguments + 1];
  if (argc > kMaxArguments) return reportUsageError(tool, "too many arguments");
  for (int i = 0; i < argc; ++i) arguments[i] = const_cast<char*>(argv[i]);
  arguments[argc] = nullptr;

  CommandArguments given;
  CommonChoices common;
  int status = kStatusError;
  const int first = readOptions(tool, argc, arguments, nullptr, true, common, given.values, status);
  if (first < 0) return status;
  if (common.help || common.version || common.encoding) return answerCommon(tool, process, common);
  if (first == argc) return reportUsageError(tool, "no command given");
  const bool optionsEnded = SjisText::equals(arguments[first - 1], "--") && first > 1;

  const ToolCommand* command = commandNamed(tool, arguments[first]);
  if (command == nullptr) return kStatusError;
  const int count = argc - first;
  char** rest = arguments + first;
  int operandsAt = 1;
  if (!optionsEnded) {
    operandsAt = readOptions(tool, count, rest, command, false, common, given.values, status);
    if (operandsAt < 0) return status;
    if (common.help || common.version || common.encoding) return answerCommon(tool, process, common);
  }
  if ((command->needs & kNeedsNoFolder) != 0) {
    return answerCommon(tool, process, CommonChoices{nullptr, true}); // help
  }
  if (given.given('L')) tool.name = "kotoba"; // kotoba's own lines begin "kotoba: "
  const char** operands = const_cast<const char**>(rest + operandsAt);
  given.count = count - operandsAt;
  given.operands = operands;
  const bool tooFew = given.count < command->leastOperands;
  const bool tooMany = command->mostOperands >= 0 && given.count > command->mostOperands;
  if (tooFew || tooMany) {
    if (command->countRule != nullptr) return reportUsageError(tool, command->countRule);
    return reportUsageError(tool, command->name, " takes no arguments");
  }
  if (keepPaths(tool, *command, given, operands) != 0) return kStatusError;

  if (enterMemoryFolder(tool, process, *command, common.memory) != 0) return kStatusError;
  if ((command->needs & kNamesTheFolder) != 0) {
    // The path that kotoba enters, byte for byte.
    static char absolute[kPathCapacity];
    given.folderPath = tool.folder;
    if (tool.folder[0] != '/') {
      if (tool.fileSystem.currentFolder(absolute, kPathCapacity) < 0) {
        reportError(tool, "cannot tell the path of the memory folder ", tool.folder);
        return kStatusError;
      }
      given.folderPath = absolute;
    }
  }
  return command->run(tool, given);
}
