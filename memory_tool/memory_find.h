#pragma once
// find TEXT: the sentences that hold the text, and its word entry when it is a word.

struct MemoryTool;

// The command's argument read, then the search. The exit status.
int runFind(MemoryTool& tool, int count, const char* const* arguments);

// The sentences that hold the Shift-JIS text, and its entry when it is a word;
// kStatusFound when there is neither.
int findText(MemoryTool& tool, const unsigned char* text, int length);
