#pragma once
// check: everything in the pair that talk's start-up would repair or that no program
// would notice, one line per finding with the file and the record number.
//
// Duplicate words are found without holding the words: a first pass sets one bit per
// word hash in a fixed bitmap and marks the buckets hit twice; a second pass takes only
// the words of marked buckets into a fixed table of candidates and compares them
// exactly. Should the candidates not fit, the pass is split by hash until they do.

#include <cstdint>

struct MemoryTool;
class TextOutput;

// The words a pass compares at most (a table of 64 Ki slots, three quarters full).
inline constexpr int kCandidateLimit = 49152;

// kStatusSuccess when the pair is clean, kStatusFound after its findings, kStatusError
// when the files cannot be read. A smaller `candidateLimit` fills the table sooner, so
// that the passes split (the tests reach the split with few words so).
int checkMemory(MemoryTool& tool, int candidateLimit = kCandidateLimit);

// What check finds, one line per finding on `out`: the listing of check, and the
// warnings after an import. Their count, or -1 after the message when the pair could
// not be read.
std::int64_t writeFindings(MemoryTool& tool, TextOutput& out, int candidateLimit = kCandidateLimit);

// The hash of a word (`length` bytes, at most 21) by which the search places it. Words
// whose hashes agree in their upper 32 bits are never split apart: more such different
// words than the candidates' table holds end the search with an error (the tests make
// two and a table of one).
std::uint64_t wordHash(const unsigned char* word, int length);
