#pragma once
// The persona's answer to a line with a keyword: recall a sentence of a known word in
// her own speech, or ask about a new word and learn the answer. Either way the user's
// next line is read into lineBuffer.

#include "talk/conversation_state.h"

// 0: the next line was empty; 1: the next line is in lineBuffer; -1: a write failed.
int recallOrAsk(ConversationState& state, Services& services);
