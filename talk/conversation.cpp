#include "talk/conversation.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/console.h"
#include "learning/sentence_store.h"
#include "learning/word_index.h"
#include "talk/keyword_choice.h"
#include "talk/line_editor.h"
#include "talk/line_validation.h"
#include "talk/recall_or_ask.h"
#include "talk/reply_tables.h"
#include "talk/screen.h"
#include "talk/speech_conversion.h"

namespace {

constexpr int kExitStartupFailure = 255;
constexpr int kExitWriteFailure = 1;

// An argument that starts with /S or /s turns the pronoun swap off.
bool swapsPronouns(int argc, const char* const argv[]) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument[0] == '/' && (argument[1] == 'S' || argument[1] == 's')) return false;
  }
  return true;
}

// Shows a fallback reply and reads the next line into lineBuffer; its byte count.
int answerWithFallback(ConversationState& state, Services& services) {
  const int row = randomIndex(services.clock, static_cast<std::uint16_t>(state.fallbackCount));
  showReply(services.console, fallbackReplies[row]);
  return readLine(services.console, state.lineBuffer);
}

} // namespace

const char* hourMessage(Clock& clock) {
  const int hour = clock.localHour();
  return hourMessages[hour >= 0 && hour < 24 ? hour : 0];
}

int runConversation(ConversationState& state, Services& services) {
  for (char& byte : state.lineBuffer) byte = '\0';
  for (char& byte : state.keyword) byte = '\0';
  showReply(services.console, hourMessage(services.clock));
  if (readLine(services.console, state.lineBuffer) == 0) return 0;
  for (;;) {
    const int question = validateLine(state.lineBuffer);
    if (question < 0) {
      // A rejected line gets no reply; the reply row keeps its text.
      if (readLine(services.console, state.lineBuffer) == 0) return 0;
      continue;
    }
    splitWords(state.lineBuffer, state.wordSlots);
    if (chooseKeyword(state.files, state.exclusionText, state.wordSlots, state.keyword, question,
                      services.clock) == 0) {
      if (answerWithFallback(state, services) == 0) return 0;
      continue;
    }
    const int sentenceNumber = storeSentence(state.files, state.lineBuffer);
    if (sentenceNumber < 0) return -1;
    if (sentenceNumber > 0 &&
        linkSentenceToWords(state.files, static_cast<std::uint16_t>(sentenceNumber),
                            state.lineBuffer) < 0) {
      return -1;
    }
    const int next = recallOrAsk(state, services);
    if (next <= 0) return next;
  }
}

void sayFarewell(ConversationState& state, Services& services) {
  if (state.newWordCount != 0) {
    char farewell[96];
    std::snprintf(farewell, sizeof farewell, kFarewellFormat, static_cast<unsigned>(state.newWordCount));
    showReply(services.console, farewell);
  } else {
    showReply(services.console, kFarewellNoWords);
  }
  printAt(services.console, 1, kFinalRow, "");
}

int startTalk(ConversationState& state, Services& services, int argc, const char* const argv[]) {
  state.swapPronouns = swapsPronouns(argc, argv);
  state.newWordCount = 0;
  state.fallbackCount = static_cast<std::int16_t>(countRows(fallbackReplies));
  prepareSpeechTables();
  if (loadExclusionText(services.fileSystem, services.console, state.exclusionText) != 0) {
    return kExitStartupFailure;
  }
  if (openLearningFiles(services.fileSystem, services.console, state.files) != 0) {
    return kExitStartupFailure;
  }
  return 0;
}

int talkUntilEnd(ConversationState& state, Services& services) {
  drawScreen(services.console);
  if (runConversation(state, services) != 0) {
    services.console.writeText(kWriteErrorMessage);
    return kExitWriteFailure;
  }
  sayFarewell(state, services);
  return 0;
}
