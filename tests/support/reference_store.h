#pragma once
// The record-by-record store: one read request per record and one scan of the word index
// per candidate, the plainest reading of the store's rules. It is the yardstick of the
// streamed store: the equivalence tests run the same turn (takeTurn) on both sets of file
// steps and compare the results, the replies and the files byte for byte, and the
// benchmark measures how much cheaper the streamed steps are.

#include <cstdint>

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "learning/turn_file_steps.h"

int referenceFindWordEntry(LearningFiles& files, const char* word, WordEntry& entry);
int referenceStoreSentence(LearningFiles& files, const char* sentence);
int referenceLinkSentenceToWords(LearningFiles& files, std::uint16_t sentenceNumber,
                                 const char* sentence);
// Links, then finds each candidate with referenceFindWordEntry.
int referenceLookUpCandidates(LearningFiles& files, const char* const words[], int count,
                              std::uint16_t sentenceNumber, const char* line,
                              CandidateEntries& found);

// The record-by-record store and lookup, with talk's own steps for the rest (reading a
// sentence, appending an answer and an entry), which both sides share.
extern const TurnFileSteps referenceFileSteps;
