#pragma once
// The conversation driver: one conversation, from the greeting to the farewell.

#include "learning/turn_file_steps.h"
#include "talk/conversation_state.h"

class FileSystem;

// The row of hourMessages for the current local hour.
const char* hourMessage(Clock& clock);

// One turn: the line in lineBuffer is validated, split, stored and looked up through
// `steps`, and answered (no reply for a rejected line, a fallback reply without a
// keyword, else a recall or a question). 1 when the user's next line is in lineBuffer,
// 0 when it was empty, -1 when a file step failed.
int takeTurn(ConversationState& state, Services& services, const TurnFileSteps& steps);

// 0 when the user ended with an empty line; -1 when a write to a learning file failed.
// Every turn runs on `steps`: talk's own, or the reference's in the equivalence tests.
int runConversation(ConversationState& state, Services& services,
                    const TurnFileSteps& steps = learningFileSteps);

void sayFarewell(ConversationState& state, Services& services);

// Start-up: the command line, the speech tables, the exclusion text and the learning
// files. 0 when the conversation can begin; otherwise the exit status (255), after the
// message of the step that failed, with nothing drawn.
// The learning files are reached through `state.files` from then on.
int startTalk(ConversationState& state, Services& services, FileSystem& fileSystem, int argc,
              const char* const argv[]);

// The screen, the conversation and its end. The exit status: 0 after the farewell, 1
// after the write-error message.
int talkUntilEnd(ConversationState& state, Services& services,
                 const TurnFileSteps& steps = learningFileSteps);
