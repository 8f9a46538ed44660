#pragma once
// forget N... | forget --word WORD...: sentences, or the entries of words, taken out of
// her memory.

struct CommandArguments;
struct MemoryTool;

// Its options: 'w' (--word), 'n' (--dry-run); its operands the numbers or the words.
// The exit status.
int runForget(MemoryTool& tool, const CommandArguments& arguments);
