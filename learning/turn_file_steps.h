#pragma once
// The file work of one turn of the conversation, as whole steps that the turn is given:
// talk runs it on the steps below, and the tests and the benchmark run the very same
// turn on the record-by-record steps of tests/support/reference_store.h.
//
// The turn calls them in this order: storeLine once a candidate has survived the length
// and exclusion tests (before any file is read); then lookUp with the number storeLine
// gave; then, depending on what the lookup found and on the keyword drawn, either
// readSentence (recall) or appendAnswer and appendEntry (a new word learned).

#include <cstdint>

#include "learning/word_index.h"

struct LearningFiles;

struct TurnFileSteps {
  // 1. Stores the line in BUN.DAT once: its sentence number, 0 when the file is full and
  //    the line is not in it, -1 on a failed write (storeSentence).
  int (*storeLine)(LearningFiles& files, const char* line);
  // 2. Looks the candidates up, links the stored line (number 0: not stored, nothing
  //    linked) and keeps each candidate's first entry after linking: 0, or -1 on a
  //    failed read or rewrite (lookUpCandidates, whose contract this is; talk answers it
  //    from the pass that segmented the line when there was one: lookUpLineCandidates).
  int (*lookUp)(LearningFiles& files, const char* const words[], int count,
                std::uint16_t sentenceNumber, const char* line, CandidateEntries& found);
  // 3. Reads sentence `number` into `text` (at least 69 bytes), NUL at byte 68; past the
  //    end nothing is read (recallSentence).
  void (*readSentence)(LearningFiles& files, std::uint16_t number, char* text);
  // 4. Appends an answer as a new record: its number, 0 when BUN.DAT is full, -1 on a
  //    failed write (appendAnswer).
  int (*appendAnswer)(LearningFiles& files, const char* answer);
  // 5. Appends the entry of a new word with the answer's number: 0, or -1 on a failed
  //    write (appendNewWord).
  int (*appendEntry)(LearningFiles& files, const char* word, std::uint16_t sentenceNumber);
};

// The steps talk runs: the streamed store of learning/.
extern const TurnFileSteps learningFileSteps;
