#pragma once
// The persona's answer to a line with a keyword: recall a sentence of a known word in
// her own speech, or ask about a new word and learn the answer. Either way the user's
// next line is read into lineBuffer.

#include "learning/turn_file_steps.h"
#include "talk/conversation_state.h"

// `keywordEntry`: the keyword's entry as the lookup kept it, or nullptr for a new word.
// 0: the next line was empty; 1: the next line is in lineBuffer; -1: a write failed.
int recallOrAsk(ConversationState& state, Services& services, const TurnFileSteps& steps,
                const WordEntry* keywordEntry);
