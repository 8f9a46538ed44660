#pragma once
// words [--sentences] [WORD...]: each word entry, or those of the named words, with its
// sentence numbers or with the sentences themselves.

struct CommandArguments;
struct MemoryTool;

// Words a `words` command can name at once.
inline constexpr int kMaxNamedWords = 256;

// The command's arguments read, then the entries listed. The exit status.
int runWords(MemoryTool& tool, const CommandArguments& arguments);

// Every entry, or those of the named words (Shift-JIS, `lengths` bytes each); each with
// its sentence numbers, or with the sentences themselves. A named word without an entry
// is said on the errors, in the listing's form, and gives kStatusFound.
int showWords(MemoryTool& tool, const unsigned char (*words)[32], const int* lengths, int count,
              bool withSentences);
