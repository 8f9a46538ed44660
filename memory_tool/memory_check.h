#pragma once
// check: everything in the pair that talk's start-up would repair or that no program
// would notice, one line per finding with the file and the record number.
//
// Duplicate words are found without holding the words. Up to a million entries, the one
// pass of the index keeps 40 bits of each word's hash in fixed tables; only the words
// whose bits meet are read again and compared exactly. A larger index (or one whose
// hashes do not fit) takes the bitmap way: a first pass sets one bit per word hash and
// marks the buckets hit twice; a second pass takes only the words of marked buckets into
// a fixed table of candidates and compares them exactly. Should the candidates not fit,
// the pass is split by hash until they do.

#include <cstddef>

struct MemoryTool;

// The words a pass compares at most (a table of 64 Ki slots, three quarters full).
inline constexpr int kCandidateLimit = 49152;

// kStatusSuccess when the pair is clean, kStatusFound after its findings, kStatusError
// when the files cannot be read. A smaller `candidateLimit` fills the tables sooner: more
// than that many words to compare send the one-pass search to the bitmap way, whose
// passes then split (the tests reach both with few words so).
int checkMemory(MemoryTool& tool, int candidateLimit = kCandidateLimit);

// The fixed table of the search (megabytes in static storage), for main to ask for large
// pages under it.
void* checkTable(std::size_t& bytes);
