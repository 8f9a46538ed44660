/*
 * Binds a turn's file steps to real functions.
 */
#include "learning/turn_file_steps.h"

#include "learning/sentence_store.h"

// Keep field order: storeSentence and appendAnswer share a signature, so swapping them compiles.
const TurnFileSteps learningFileSteps{storeSentence, lookUpLineCandidates, recallSentence,
                                      appendAnswer, appendNewWord};
