#pragma once
// The word index MATRIX.DAT: looking a word up and linking sentences to words.

#include <cstdint>

#include "learning/record_formats.h"

struct LearningFiles;

// 1 with `entry` holding the entry of exactly this word; 0 when there is none.
int findWordEntry(LearningFiles& files, const char* word, WordEntry& entry);

// Looks several words up in one pass of the index: known[i] becomes 1 when findWordEntry
// would find words[i], else 0. The pass ends early once every word is found.
void classifyWords(LearningFiles& files, const char* const words[], int count, int known[]);

// Adds `sentenceNumber` to the entry of every word that stands as a whole word in
// `sentence`. 0 on success; -1 when rewriting an entry fell short.
int linkSentenceToWords(LearningFiles& files, std::uint16_t sentenceNumber, const char* sentence);
