#pragma once
// The commands of kotoba-memory, in one table: each one's name, its operands, its own
// options, what runs it and its lines of the usage. The command line (command_line.cpp)
// dispatches through it and the usage is written from it, so that the two cannot differ.

#include <getopt.h>

struct CommandArguments;
struct MemoryTool;
class TextOutput;

// What the command line does for a command besides reading its arguments.
enum CommandNeed : unsigned {
  kNeedsNoFolder = 1u << 0,    // runs without a memory folder (help)
  kMakesTheFolder = 1u << 1,   // makes the memory folder (0700) when it is missing (init)
  kOperandsArePaths = 1u << 2, // its operands (but "-") made absolute before the folder is entered
  kValuesArePaths = 1u << 3,   // so are the values of its options
  kNamesTheFolder = 1u << 4,   // is given the folder's absolute path (init, folder)
};

struct ToolCommand {
  const char* name;      // as typed after kotoba-memory
  const char* operands;  // as the usage writes them after the name
  const option* options; // its own long options, each with a letter, ending in {}; nullptr: none
  int leastOperands;     // the fewest operands it takes
  int mostOperands;      // -1: any number
  const char* countRule; // said when the operands are too few or too many
  int (*run)(MemoryTool& tool, const CommandArguments& arguments); // nullptr: the usage
  const char* help;      // its lines in the usage, '\n' between them
  unsigned needs;        // CommandNeed bits
};

// The command of this name, or nullptr.
const ToolCommand* findCommand(const char* name);

// The command whose name is nearest to `name`, within two edits (a letter added, removed
// or changed); nullptr when none is that near.
const ToolCommand* nearestCommand(const char* name);

// The whole usage, as --help writes it.
void writeUsage(TextOutput& out);
