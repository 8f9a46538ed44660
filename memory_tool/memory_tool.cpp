#include "memory_tool/memory_tool.h"

#include <initializer_list>

#include "learning/record_formats.h"
#include "memory_tool/memory_check.h"
#include "memory_tool/memory_export.h"
#include "memory_tool/memory_folder.h"
#include "memory_tool/memory_import.h"
#include "memory_tool/memory_listing.h"
#include "memory_tool/record_text.h"
#include "memory_tool/text_output.h"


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
    "\n"
    "Options:\n"
    "  --memory DIR  the memory folder; default $KOTOBA_MEMORY, else\n"
    "                ${XDG_DATA_HOME:-$HOME/.local/share}/kotoba\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "\n"
    "In texts, \\\\ is a backslash, \\0 a NUL byte and \\xHH any byte.\n";

bool sameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// "--memory=DIR": the DIR, or nullptr.
const char* valueAfter(const char* argument, const char* option) {
  while (*option != '\0') {
    if (*argument++ != *option++) return nullptr;
  }
  return *argument == '=' ? argument + 1 : nullptr;
}

int usageError(MemoryTool& tool, const char* first, const char* second = nullptr) {
  reportError(tool, first, second, " (kotoba-memory --help shows the usage)");
  return kStatusError;
}

// A record number of the command line: 1 or more.
bool readNumber(const char* text, std::int64_t& number) {
  number = 0;
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    number = number * 10 + (*text - '0');
    if (number > INT32_MAX) return false;
  }
  return number >= 1;
}

int runSentences(MemoryTool& tool, int count, const char* const* arguments) {
  std::int64_t from = 1;
  std::int64_t to = 0;
  for (int i = 0; i < count; i += 2) {
    const bool isFrom = sameText(arguments[i], "--from");
    const bool isTo = sameText(arguments[i], "--to");
    if (!isFrom && !isTo) return usageError(tool, "sentences: unknown argument ", arguments[i]);
    if (i + 1 == count || !readNumber(arguments[i + 1], isFrom ? from : to)) {
      return usageError(tool, "sentences: ", isFrom ? "--from needs a number from 1"
                                                    : "--to needs a number from 1");
    }
  }
  return showSentences(tool, from, to);
}

int runWords(MemoryTool& tool, int count, const char* const* arguments) {
  static unsigned char words[kMaxNamedWords][32];
  static int lengths[kMaxNamedWords];
  bool withSentences = false;
  int named = 0;
  for (int i = 0; i < count; ++i) {
    if (sameText(arguments[i], "--sentences")) {
      withSentences = true;
      continue;
    }
    if (named == kMaxNamedWords) return usageError(tool, "words: at most 256 words at once");
    const int length = readArgument(tool, arguments[i], words[named], kMaxWordLength + 1);
    if (length < 0) return kStatusError;
    lengths[named++] = length;
  }
  return showWords(tool, words, lengths, named, withSentences);
}

int runFind(MemoryTool& tool, int count, const char* const* arguments) {
  if (count != 1) return usageError(tool, "find needs one TEXT");
  unsigned char text[kSentenceRecordSize + 1];
  const int length = readArgument(tool, arguments[0], text, kSentenceRecordSize);
  if (length < 0) return kStatusError;
  if (length == 0) return usageError(tool, "find: the TEXT is empty");
  return findText(tool, text, length);
}

// FILE as a path that stays right after the memory folder is entered.
const char* absolutePath(const ToolProcess& process, const char* file) {
  static char path[kPathCapacity];
  if (file[0] == '/') return file;
  const int length = process.currentFolder(path, kPathCapacity);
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

} // namespace

void reportError(MemoryTool& tool, const char* first, const char* second, const char* third) {
  tool.errors.put("kotoba-memory: ");
  for (const char* part : {first, second, third}) {
    // A path or a word from outside may hold control bytes: they never reach the terminal.
    for (const char* p = part; p != nullptr && *p != '\0'; ++p) {
      const auto byte = static_cast<unsigned char>(*p);
      if (byte < 0x20 || byte == 0x7F) {
        tool.errors.putEscapedByte(byte);
      } else {
        tool.errors.put(*p);
      }
    }
  }
  tool.errors.put('\n');
  tool.errors.flush();
}

void writeShownText(MemoryTool& tool, TextOutput& out, const unsigned char* bytes, int count) {
  writeText(out, bytes, count, tool.forms,
            tool.encoding == TerminalEncoding::shiftJis ? TextForm::shiftJisListing
                                                        : TextForm::utf8Listing);
}

int readArgument(MemoryTool& tool, const char* argument, unsigned char* out, int capacity) {
  int length = 0;
  while (argument[length] != '\0') ++length;
  if (tool.encoding == TerminalEncoding::shiftJis) {
    if (length > capacity) {
      reportError(tool, "an argument is longer than the field it is looked for in");
      return -1;
    }
    for (int i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(argument[i]);
    return length;
  }
  const char* problem = nullptr;
  const int count = readText(argument, length, out, capacity, tool.decoder, problem);
  if (count < 0) reportError(tool, "an argument holds ", problem);
  return count;
}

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
      if (sameText(argument, "--help") || sameText(argument, "-h")) {
        tool.out.put(kUsage);
        return tool.out.flush() ? kStatusSuccess : kStatusError;
      }
      if (sameText(argument, "--version")) {
        tool.out.put(process.version);
        return tool.out.flush() ? kStatusSuccess : kStatusError;
      }
      if (sameText(argument, "--memory")) {
        if (i + 1 == argc) return usageError(tool, "--memory needs a folder");
        memoryOption = argv[++i];
        continue;
      }
      if (const char* value = valueAfter(argument, "--memory")) {
        memoryOption = value;
        continue;
      }
    }
    if (count == kMaxArguments) return usageError(tool, "too many arguments");
    positional[count++] = argument;
  }
  if (count == 0) return usageError(tool, "no command given");
  const char* command = positional[0];
  const char* const* arguments = positional + 1;
  const int argumentCount = count - 1;

  const bool isExport = sameText(command, "export");
  const bool isImport = sameText(command, "import");
  const char* file = nullptr;
  if (isExport || isImport) {
    if (argumentCount > 1 || (isImport && argumentCount == 0)) {
      return usageError(tool, isImport ? "import needs one FILE" : "export takes at most one FILE");
    }
    if (argumentCount == 1 && !sameText(arguments[0], "-")) {
      file = absolutePath(process, arguments[0]);
      if (file == nullptr) return usageError(tool, "the path is too long: ", arguments[0]);
    }
    if (isImport && file == nullptr) return usageError(tool, "import needs a FILE, not -");
  } else if (!sameText(command, "stats") && !sameText(command, "sentences") &&
             !sameText(command, "words") && !sameText(command, "find") &&
             !sameText(command, "check")) {
    return usageError(tool, "unknown command ", command);
  }
  if ((sameText(command, "stats") || sameText(command, "check")) && argumentCount > 0) {
    return usageError(tool, command, " takes no arguments");
  }

  static char folder[kPathCapacity];
  if (chooseMemoryFolder(memoryOption, process.memoryVariable, process.dataHome, process.home,
                         folder, kPathCapacity) < 0) {
    reportError(tool, "no memory folder: give --memory DIR, or set KOTOBA_MEMORY or HOME");
    return kStatusError;
  }
  if (process.enterFolder(folder) != 0) {
    reportError(tool, "cannot enter the memory folder ", folder);
    return kStatusError;
  }

  if (sameText(command, "stats")) return showStats(tool);
  if (sameText(command, "check")) return checkMemory(tool);
  if (sameText(command, "sentences")) return runSentences(tool, argumentCount, arguments);
  if (sameText(command, "words")) return runWords(tool, argumentCount, arguments);
  if (sameText(command, "find")) return runFind(tool, argumentCount, arguments);
  if (isExport) return exportMemory(tool, file);
  return importMemory(tool, file);
}
