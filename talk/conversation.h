#pragma once
// The conversation driver: one conversation, from the greeting to the farewell.

#include "talk/conversation_state.h"

// The row of hourMessages for the current local hour.
const char* hourMessage(Clock& clock);

// 0 when the user ended with an empty line; -1 when a write to a learning file failed.
int runConversation(ConversationState& state, Services& services);

void sayFarewell(ConversationState& state, Services& services);

// Start-up: the command line, the speech tables, the exclusion text and the learning
// files. 0 when the conversation can begin; otherwise the exit status (255), after the
// message of the step that failed, with nothing drawn.
int startTalk(ConversationState& state, Services& services, int argc, const char* const argv[]);

// The screen, the conversation and its end. The exit status: 0 after the farewell, 1
// after the write-error message.
int talkUntilEnd(ConversationState& state, Services& services);
