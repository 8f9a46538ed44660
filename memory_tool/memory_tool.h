#pragma once
// kotoba-memory: her memory (BUN.DAT and MATRIX.DAT in the memory folder) looked into,
// checked, searched, exported as text and imported from it.
//
// Exit status: 0 success (check: nothing found); 1 check found something, or words/find
// found nothing; 2 a usage error, a file that cannot be read or written, a pending
// replacement, or an import file with an error in it.

#include <cstdint>

#include "platform/character_forms.h"
#include "platform/console_codec.h"

class FileSystem;
class TextOutput;

inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusFound = 1; // check: findings; words, find: nothing there
inline constexpr int kStatusError = 2;

// What every subcommand works with. The files are the current folder's (main enters the
// memory folder first); `out` is the listing, `errors` the messages.
struct MemoryTool {
  FileSystem& fileSystem;
  TextOutput& out;
  TextOutput& errors;
  CharacterForms& forms;
  TextDecoder& decoder;
  TerminalEncoding encoding;
};

// What main takes from the process for the choice of the folder.
struct ToolProcess {
  const char* memoryVariable; // KOTOBA_MEMORY
  const char* dataHome;       // XDG_DATA_HOME
  const char* home;           // HOME
  int (*enterFolder)(const char* path);             // 0, or -1
  int (*currentFolder)(char* out, int capacity);    // its length, or -1
  const char* version;                              // the text of --version
};

// The whole command line (argv[0] is the program): options, the memory folder entered,
// the subcommand run. The exit status.
int runMemoryTool(MemoryTool& tool, const ToolProcess& process, int argc, const char* const argv[]);

// "kotoba-memory: " and the parts, a line feed, written at once.
void reportError(MemoryTool& tool, const char* first, const char* second = nullptr,
                 const char* third = nullptr);

// The listing form of text for this terminal.
void writeShownText(MemoryTool& tool, TextOutput& out, const unsigned char* bytes, int count);

// An argument typed on this terminal as Shift-JIS bytes (escapes \\, \0, \xHH too on a
// UTF-8 terminal). The byte count, or -1 after its message.
int readArgument(MemoryTool& tool, const char* argument, unsigned char* out, int capacity);
