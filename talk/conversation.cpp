#include "talk/conversation.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/console.h"
#include "talk/keyword_choice.h"
#include "talk/line_editor.h"
#include "talk/line_validation.h"
#include "talk/recall_or_ask.h"
#include "talk/reply_tables.h"
#include "talk/screen.h"
#include "talk/speech_conversion.h"

namespace {

// Reads the next line into lineBuffer: 1 when it holds one, 0 when it was empty.
int readNextLine(ConversationState& state, Services& services) {
  return readLine(services.console, state.screen, state.history, state.lineBuffer,
                  services.typedLineFilter) == 0
             ? 0
             : 1;
}

// Shows a fallback reply and reads the next line.
int answerWithFallback(ConversationState& state, Services& services) {
  const int row = randomIndex(services.clock, static_cast<std::uint16_t>(state.fallbackCount));
  showReply(services.console, state.screen, fallbackReplies[row]);
  return readNextLine(state, services);
}

} // namespace

const char* hourMessage(Clock& clock) {
  const int hour = clock.localHour();
  return hourMessages[hour >= 0 && hour < 24 ? hour : 0];
}

int takeTurn(ConversationState& state, Services& services, const TurnFileSteps& steps) {
  // kLineQuestion, kLineStatement, or why the line is rejected (below 0).
  const int verdict = validateLine(state.lineBuffer);
  // A rejected line gets no reply; the reply row keeps its text.
  if (verdict < 0) return readNextLine(state, services);
  splitWords(state.lineBuffer, state.wordSlots);
  Candidates candidates;
  takeCandidates(state.exclusionText, state.wordSlots, state.keyword, candidates);
  // A line without a keyword is not stored. Whether there is one is known here already:
  // any candidate that survived the exclusion test can be drawn.
  if (candidates.count == 0) return answerWithFallback(state, services);

  const int sentenceNumber = steps.storeLine(state.files, state.lineBuffer);
  if (sentenceNumber < 0) return -1;
  CandidateEntries found;
  if (steps.lookUp(state.files, candidates.words, candidates.count,
                   static_cast<std::uint16_t>(sentenceNumber), state.lineBuffer, found) < 0) {
    return -1;
  }
  const bool isQuestion = verdict == kLineQuestion;
  const int chosen =
      chooseKeyword(candidates, found.known, state.keyword, isQuestion, services.clock);
  return recallOrAsk(state, services, steps,
                     found.known[chosen] != 0 ? &found.entries[chosen] : nullptr);
}

int runConversation(ConversationState& state, Services& services, const TurnFileSteps& steps) {
  for (char& byte : state.lineBuffer) byte = '\0';
  for (char& byte : state.keyword) byte = '\0';
  showReply(services.console, state.screen, hourMessage(services.clock));
  if (readLine(services.console, state.screen, state.history, state.lineBuffer,
               services.typedLineFilter) == 0) {
    return 0;
  }
  for (;;) {
    const int next = takeTurn(state, services, steps);
    if (next <= 0) return next;
  }
}

void sayFarewell(ConversationState& state, Services& services) {
  if (state.newWordCount != 0) {
    char farewell[96];
    std::snprintf(farewell, sizeof farewell, kFarewellFormat, static_cast<unsigned>(state.newWordCount));
    showReply(services.console, state.screen, farewell);
  } else {
    showReply(services.console, state.screen, kFarewellNoWords);
  }
  printAt(services.console, state.screen, 1, kFinalRow, "");
}

int startTalk(ConversationState& state, Services& services, FileSystem& fileSystem,
              const TalkOptions& options) {
  state.swapPronouns = options.swapPronouns;
  state.newWordCount = 0;
  state.fallbackCount = static_cast<std::int16_t>(countRows(fallbackReplies));
  prepareSpeechTables();
  if (loadExclusionText(fileSystem, services.console, state.exclusionText) != 0) {
    return kExitStartupFailure;
  }
  if (openLearningFiles(fileSystem, services.console, state.files) != 0) {
    return kExitStartupFailure;
  }
  return kExitSuccess;
}

int talkUntilEnd(ConversationState& state, Services& services, const TurnFileSteps& steps) {
  // Enter in the notice of too small a window ends the conversation before it begins.
  if (drawScreen(services.console, state.screen) && runConversation(state, services, steps) != 0) {
    services.console.writeText(kWriteErrorMessage);
    return kExitWriteFailure;
  }
  sayFarewell(state, services);
  return kExitSuccess;
}
