#pragma once
// The word index MATRIX.DAT: looking words up, linking sentences to words, and adding the
// entry of a new word.

#include <cstdint>

#include "learning/record_formats.h"

struct LearningFiles;

// A line yields at most ten candidate words.
inline constexpr int kMaxCandidates = 10;

// What the lookup of a line's candidates found.
struct CandidateEntries {
  int known[kMaxCandidates];           // 1 when the index holds candidate i, else 0
  WordEntry entries[kMaxCandidates];   // the first entry of candidate i, when known
};

// The lookup step of a turn, in one pass of the index from its first entry: looks the
// candidate words up, links the stored line to the words of the index and keeps each
// candidate's first entry as it stands after linking.
//
// Given: `words`, `count` (0 to 10) candidate words, each NUL-terminated within 22 bytes
// or never found; `sentenceNumber`, the number under which the line is stored (0: it is
// not stored, and nothing is linked); `line`, the stored line.
// Does, as seen in the files afterwards: exactly what linkSentenceToWords does with the
// number and the line (nothing when the number is 0).
// Gives: 0 with `found.known[i]` = 1 and `found.entries[i]` = the first entry whose word
// is exactly words[i] (as findWordEntry would find it after the linking), or
// `found.known[i]` = 0 when there is none; -1 when a read of the index failed (a failed
// read is an error, never "not found") or a rewrite fell short, with `found` meaningless
// and the entries before that point linked.
// Candidates that are the same word get the same answer.
int lookUpCandidates(LearningFiles& files, const char* const words[], int count,
                     std::uint16_t sentenceNumber, const char* line, CandidateEntries& found);

// A piece of a text: `length` bytes from `start`.
struct TextSpan {
  std::uint8_t start; // the offset of its first byte
  std::uint8_t length; // its bytes
};

// The pieces of one line that may be asked for at once: a line no longer than a sentence
// record, each piece a run of up to 21 bytes (the longest word) of two or more tokens, so
// at most 20 lengths from each byte.
inline constexpr int kMostTextSpans = kSentenceRecordSize * (kMaxWordLength - 1);

// The pieces of a typed line that can become words once it is segmented: every run of 1
// to 21 bytes on its characters, at most 21 from each of its bytes.
inline constexpr int kMostLinePieces = kSentenceRecordSize * kMaxWordLength;

// Which of the `count` pieces of `text` (at most kMostTextSpans) are words of the index:
// known[i] = 1 when an entry holds exactly that word, else 0. 0, or -1 when a read of the
// index failed.
// The pass it makes over the index (one; a second only for a piece off the characters of
// the text) records, for every piece of the text up to its NUL (at most 68 bytes), where
// its entries are, and keeps them up to a bound: so the lookup of the turn that follows
// (lookUpLineCandidates), of the same line with spaces placed and normalized, reads the
// index no more. Asked again about the same text, it answers from that record.
int findKnownWords(LearningFiles& files, const char* text, const TextSpan spans[], int count,
                   std::uint8_t known[]);

// lookUpCandidates, with the same contract and the same files afterwards, answered
// without reading the index when findKnownWords made the last pass over it, nothing was
// written to it since, and that pass recorded every entry the line links and every
// candidate's first one; else, lookUpCandidates itself. Either way the record is used up.
int lookUpLineCandidates(LearningFiles& files, const char* const words[], int count,
                         std::uint16_t sentenceNumber, const char* line, CandidateEntries& found);

// 1 with `entry` holding the first entry of exactly this word; 0 when there is none; -1
// when a read of the index failed.
int findWordEntry(LearningFiles& files, const char* word, WordEntry& entry);

// Adds `sentenceNumber` to the entry of every word that stands as a whole word in
// `sentence`. 0 on success; -1 when rewriting an entry fell short or a read of the index
// failed.
int linkSentenceToWords(LearningFiles& files, std::uint16_t sentenceNumber, const char* sentence);

// Appends the entry of the new word `word` with `sentenceNumber` (none when it is 0).
// 0, or -1 when the entry could not be written in full.
int appendNewWord(LearningFiles& files, const char* word, std::uint16_t sentenceNumber);

// The text framed by one space on each side and a NUL, so that only whole words match:
// " いい " is not in " いいえ ". `framed` holds length + 3 bytes; returns length + 2.
int frameWithSpaces(char* framed, const char* text, int length);
