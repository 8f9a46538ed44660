#pragma once
// init: the first run of her memory folder, which kotoba asks for before each talk. Under
// the memory lock, in a folder that is the user's own (nothing is created in any other),
// it completes what an older launcher's first run left, gives a folder without a memory
// one (copied from an older checkout, or seeded from seeddict's tables) through the pair
// replacement, and a folder without a word list the given one. The command line has made
// the missing folders (0700) and entered the memory folder.

struct MemoryTool;

struct FirstRun {
  const char* folder = nullptr;     // the memory folder's absolute path, as it is
  const char* from = nullptr;       // a memory to copy into a folder that has none (--from)
  const char* exclusions = nullptr; // the JYOGAI.TNG a folder without one gets (--exclusions)
};

// On standard output, one line: "made a fresh memory in F", "copied her memory from DIR
// (left as it was) into F" or "her memory is in F", F the folder's absolute path as it is.
// The exit status (kStatusInUse while another program holds the lock).
int initMemory(MemoryTool& tool, const FirstRun& run);
