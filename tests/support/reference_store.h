#pragma once
// The store as it first was, one read request per record and one scan of the word index
// per candidate, kept as the yardstick of the streamed store: the equivalence tests
// check that the program's own operations give the same results and leave the same
// files, and the benchmark measures how much cheaper they are.
//
// A turn is one line of the conversation loop, as the driver takes it: validate the line
// in lineBuffer, split it, choose the keyword, store and link the line, recall or ask.
// It ends with the user's next line in lineBuffer. Running it on either set of
// algorithms is what lets a test or the benchmark compare whole turns.

#include <cstdint>

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "talk/conversation_state.h"

// Record-by-record copies of the store operations, the keyword choice and the recall.
int referenceFindWordEntry(LearningFiles& files, const char* word, WordEntry& entry);
int referenceStoreSentence(LearningFiles& files, const char* sentence);
int referenceLinkSentenceToWords(LearningFiles& files, std::uint16_t sentenceNumber,
                                 const char* sentence);
int referenceChooseKeyword(LearningFiles& files, const char* exclusionText,
                           const char (&wordSlots)[kWordSlotCount][kWordSlotSize], char* keyword,
                           int question, Clock& clock);
int referenceRecallOrAsk(ConversationState& state, Services& services);

// The operations a turn calls on the learning files.
struct StoreAlgorithms {
  const char* name;
  int (*chooseKeyword)(LearningFiles&, const char*, const char (&)[kWordSlotCount][kWordSlotSize],
                       char*, int, Clock&);
  int (*storeSentence)(LearningFiles&, const char*);
  int (*linkSentenceToWords)(LearningFiles&, std::uint16_t, const char*);
  int (*recallOrAsk)(ConversationState&, Services&);
};

extern const StoreAlgorithms programAlgorithms;   // what talk runs
extern const StoreAlgorithms referenceAlgorithms; // record by record

// One turn on the line in lineBuffer. 1 when the next line is in lineBuffer, 0 when the
// user ended the conversation, -1 when a write to a learning file failed.
int runTurn(const StoreAlgorithms& algorithms, ConversationState& state, Services& services);
