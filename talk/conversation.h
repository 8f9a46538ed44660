#pragma once
// The conversation driver: one conversation, from the greeting to the farewell.

#include "learning/turn_file_steps.h"
#include "talk/conversation_state.h"
#include "talk/talk_options.h"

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

// Start-up: the options, the speech tables, the exclusion text and the learning files.
// 0 when the conversation can begin; otherwise the exit status (kExitStartupFailure),
// after the message of the step that failed, with nothing drawn.
// The learning files are reached through `state.files` from then on.
int startTalk(ConversationState& state, Services& services, FileSystem& fileSystem,
              const TalkOptions& options);

// The screen, the conversation and its end. The exit status: kExitSuccess after the
// farewell, kExitWriteFailure after the write-error message.
int talkUntilEnd(ConversationState& state, Services& services,
                 const TurnFileSteps& steps = learningFileSteps);
