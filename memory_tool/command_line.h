#pragma once
// kotoba-memory's command line: its options, the memory folder chosen and entered, and
// the command run (each in a file of its own, on memory_tool.h).

struct MemoryTool;

// What the command line takes from the process for the choice of the folder.
struct ToolProcess {
  const char* memoryVariable; // KOTOBA_MEMORY
  const char* dataHome;       // XDG_DATA_HOME
  const char* home;           // HOME
  const char* version;        // the text of --version
};

// The whole command line (argv[0] is the program): options, the memory folder entered,
// the command run. The exit status.
int runMemoryTool(MemoryTool& tool, const ToolProcess& process, int argc, const char* const argv[]);
