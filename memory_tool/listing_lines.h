#pragma once
// What the listings (stats, sentences, words, find) write alike: a sentence and a word
// entry as one line each, and the end of a listing, whole or cut off by a failed read.

#include <cstdint>

class TextOutput;
struct MemoryTool;
struct PairForReading;
struct WordEntry;

// `number` right-aligned in `width` columns.
void putPadded(TextOutput& out, std::int64_t number, int width);

// "   12  text": a sentence record and its number, after `indent` spaces.
void putSentenceLine(MemoryTool& tool, std::int64_t number, const unsigned char* record,
                     int indent);

// "word<TAB>4 5 6": the word and the numbers that talk uses, those before the first
// empty slot.
void putEntryLine(MemoryTool& tool, const WordEntry& entry);

const unsigned char* wordBytes(const WordEntry& entry);

// Whether the entry's word is exactly these Shift-JIS bytes.
bool sameWord(const WordEntry& entry, const unsigned char* word, int length);

// The end of a listing: `status`, or kStatusError when the output could not be written.
int finishListing(MemoryTool& tool, int status);

// After a scan that ended at a failed read of `file`: what was listed is not all there
// is. The pair is closed; kStatusError.
int failedListingRead(MemoryTool& tool, PairForReading& pair, const char* file);
