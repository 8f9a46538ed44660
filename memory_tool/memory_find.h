#pragma once
// find TEXT: the sentences that hold the text, and its word entry when it is a word.

struct CommandArguments;
struct MemoryTool;

// The command's TEXT read as talk reads a line (a full-width space is a space, and a run
// of spaces one space), then the search. The exit status.
int runFind(MemoryTool& tool, const CommandArguments& arguments);

// The sentences that hold the Shift-JIS text, and its entry when it is a word;
// kStatusFound when there is neither.
int findText(MemoryTool& tool, const unsigned char* text, int length);
