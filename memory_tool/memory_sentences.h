#pragma once
// sentences [--from N] [--to N]: each sentence with its number.

#include <cstdint>

struct CommandArguments;
struct MemoryTool;

// The command's arguments read, then the sentences listed. The exit status.
int runSentences(MemoryTool& tool, const CommandArguments& arguments);

// Sentences from..to (1-based, both included; to 0: to the last). A range (`ranged`,
// given on the command line) that begins past the last sentence is said, kStatusFound.
int showSentences(MemoryTool& tool, std::int64_t from, std::int64_t to, bool ranged = false);
