#pragma once
// The read-only views of her memory: figures, sentences, words, a search.

#include <cstdint>

struct MemoryTool;

// Words a `words` command can name at once.
inline constexpr int kMaxNamedWords = 256;

int showStats(MemoryTool& tool);
// Sentences from..to (1-based, both included; to 0: to the last).
int showSentences(MemoryTool& tool, std::int64_t from, std::int64_t to);
// Every entry, or those of the named words (Shift-JIS, `lengths` bytes each); each with
// its sentence numbers, or with the sentences themselves.
int showWords(MemoryTool& tool, const unsigned char (*words)[32], const int* lengths, int count,
              bool withSentences);
// The sentences that hold the text, and its entry when it is a word.
int findText(MemoryTool& tool, const unsigned char* text, int length);
