#pragma once
// kotoba-memory: her memory (BUN.DAT and MATRIX.DAT in the memory folder) looked into,
// checked, searched, exported as text and imported from it. This is what every command
// works with: the tool, its exit statuses, and the one way each of them writes a message,
// shows a text and reads an argument. The command line is command_line.h.
//
// Exit status: 0 success (check: nothing found); 1 check found something, words/find
// found nothing, or a range of sentences begins past the last one; 2 a usage error, a
// file that cannot be read or written, a pending replacement, or an import file with an
// error in it; 3 the memory is in use (a command that takes the memory lock (export,
// import, restore) found it held: a later try may succeed).

#include <cstdint>

#include "platform/character_forms.h"
#include "platform/console_codec.h"

class FileSystem;
class TextOutput;
enum class PairReplacement;
struct PairFailure;
struct ForeignFolder;

inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusFound = 1; // check: findings; words, find, sentences: nothing there
inline constexpr int kStatusError = 2;
inline constexpr int kStatusInUse = 3; // the memory lock is held by another program

// What every command works with. Its files are the current folder's: the command line
// enters the memory folder before it runs a command.
struct MemoryTool {
  FileSystem& fileSystem;    // the memory's files, and the file an export or import names
  TextOutput& out;           // the listing, the export, the report of an import
  TextOutput& errors;        // the messages (ToolMessage) and the words not found
  CharacterForms& forms;     // how each Shift-JIS character is shown and exported
  TextDecoder& decoder;      // UTF-8 to Shift-JIS, for typed arguments and an import
  TerminalEncoding encoding; // what the terminal speaks, decided as talk decides it
  const char* folder = ".";  // the memory folder as chosen, for the messages that name it
  const char* folderOption = nullptr; // the DIR of --memory, when given (what kotoba takes)
  const char* usualFolder = nullptr;  // the folder kotoba uses without --memory, when there is one
  const char* name = "kotoba-memory"; // what begins each message ("kotoba" for the launcher)
};

// A message of kotoba-memory: "kotoba-memory: " (the tool's name) and its parts, one line on `errors`
// written at once. Every control byte of a part is written as \xHH: a path or a word
// from outside never reaches the terminal raw. A message says what failed, naming the
// file or folder, then why, then what the user can do about it.
class ToolMessage {
public:
  explicit ToolMessage(MemoryTool& tool);
  ToolMessage& text(const char* part); // nullptr adds nothing
  ToolMessage& number(std::int64_t value);
  // Shift-JIS bytes of her memory as a listing shows them.
  ToolMessage& shown(const unsigned char* bytes, int count);
  // The folder holds no memory: "; run kotoba once to make her memory" when it is the one
  // kotoba uses; else where kotoba keeps hers, and no command that would make one in a
  // folder that may be the wrong one.
  ToolMessage& makeMemoryFix();
  // After a usage error: the line ends, and "Try 'kotoba-memory --help'." follows it.
  ToolMessage& usageFix();
  void end(); // the line feed, and the line written

  // The line "Try 'kotoba-memory --help'.", as the standard commands point to their usage.
  static void tryHelp(MemoryTool& tool);

private:
  MemoryTool& tool_;    // whose error stream the line goes to
  bool usage_ = false; // a usage error: the help line follows the message
};

// A message of up to three parts.
void reportError(MemoryTool& tool, const char* first, const char* second = nullptr,
                 const char* third = nullptr);

// "cannot ACTION FILE in FOLDER: REASON", REASON the file system's last failure.
void reportFileFailure(MemoryTool& tool, const char* action, const char* file);

// The memory lock for a command that replaces the pair (import, restore), in a folder
// that is the user's own (lockOwnMemory): the folder's handle, or -1 after its message,
// with `status` the command's exit status (kStatusInUse while another program holds it).
int lockForReplacement(MemoryTool& tool, int& status);

// "FOLDER: REASON - FIX; OUTCOME": the folder is not the user's own (lockOwnMemory).
void reportForeignFolder(MemoryTool& tool, const ForeignFolder& refusal, const char* outcome);

// A replacement of the pair that failed: what failed and why, and whether `what` (the new
// memory) is decided, so that the next start completes it, or her memory is as it was.
// kStatusError.
int reportReplacementFailure(MemoryTool& tool, PairReplacement result, const PairFailure& failure,
                             const char* what);

// A lock (lockMemory) not taken: the memory in use, or its folder not opened, and then
// `outcome` ("nothing written").
void reportLockFailure(MemoryTool& tool, int result, const char* outcome);

// A usage error: its message, then the line that points to --help. kStatusError.
int reportUsageError(MemoryTool& tool, const char* first, const char* second = nullptr);

// The listing form of text for this terminal.
void writeShownText(MemoryTool& tool, TextOutput& out, const unsigned char* bytes, int count);

// An argument typed on this terminal as Shift-JIS bytes (escapes \\, \0, \xHH too on a
// UTF-8 terminal). The byte count, or -1 after its message.
int readArgument(MemoryTool& tool, const char* argument, unsigned char* out, int capacity);

