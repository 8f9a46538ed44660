#include "talk/recall_or_ask.h"

#include <cstdint>
#include <cstdio>

#include "talk/keyword_choice.h"
#include "talk/line_editor.h"
#include "talk/line_validation.h"
#include "talk/reply_tables.h"
#include "talk/screen.h"
#include "talk/speech_conversion.h"
#include "text/sjis_text.h"

namespace {

constexpr char kWhatQuestion[] = "「%s」 って なに ？";
constexpr char kWhoQuestion[] = "「%s」 って だれ ？";
constexpr char kMeaningQuestion[] = "「%s」 って どういうこと ？";

// The longest question, with the longest keyword, is 44 bytes and its NUL.
constexpr int kQuestionSize = sizeof kMeaningQuestion - 2 + kLongestKeyword;
static_assert(kQuestionSize == 45);

// Byte for byte on the last bytes, whatever the character boundaries.
template <int N>
bool endsWith(const char* text, int length, const char (&ending)[N]) {
  constexpr int endingLength = N - 1;
  return endingLength <= length &&
         SjisText::sameBytes(text + length - endingLength, ending, endingLength);
}

// The first row that holds decides: an adjective or verb ending, then a short word,
// then an honorific, which only a word of six bytes or more is tested for.
const char* questionFor(const char* keyword) {
  const int length = SjisText::length(keyword, kKeywordSize);
  if (endsWith(keyword, length, "い") || endsWith(keyword, length, "る")) return kMeaningQuestion;
  if (length < 6) return kWhatQuestion;
  if (endsWith(keyword, length, "さん") || endsWith(keyword, length, "くん") ||
      endsWith(keyword, length, "君") || endsWith(keyword, length, "ちゃん")) {
    return kWhoQuestion;
  }
  return kWhatQuestion;
}

// Shows `reply`, then reads the next line: 0 when it is empty, else 1.
int replyAndRead(ConversationState& state, Services& services, const char* reply) {
  showReply(services.console, state.screen, reply);
  return readLine(services.console, state.screen, state.history, state.lineBuffer,
                  services.typedLineFilter) == 0
             ? 0
             : 1;
}

int recall(ConversationState& state, Services& services, const TurnFileSteps& steps,
           const WordEntry& entry) {
  const int count = sentenceCount(entry);
  if (count == 0) {
    // An entry made while BUN.DAT was full points to no sentence: nothing to recall.
    const int row = randomIndex(services.clock, static_cast<std::uint16_t>(state.fallbackCount));
    return replyAndRead(state, services, fallbackReplies[row]);
  }
  const int slot = randomIndex(services.clock, static_cast<std::uint16_t>(count));
  steps.readSentence(state.files, entry.sentenceNumbers[slot], state.lineBuffer);
  if (state.swapPronouns) swapLeadingPerson(state.lineBuffer);
  convertEnding(state.lineBuffer);
  return replyAndRead(state, services, state.lineBuffer);
}

int ask(ConversationState& state, Services& services, const TurnFileSteps& steps) {
  char question[kQuestionSize];
  std::snprintf(question, sizeof question, questionFor(state.keyword), state.keyword);
  if (replyAndRead(state, services, question) == 0) return 0;
  if (validateLine(state.lineBuffer) < 0) return 1; // the driver deals with the rejected line

  const int number = steps.appendAnswer(state.files, state.lineBuffer);
  if (number < 0) return -1;
  const int written =
      steps.appendEntry(state.files, state.keyword, static_cast<std::uint16_t>(number));
  ++state.newWordCount;
  return written == 0 ? 1 : -1;
}

} // namespace

int recallOrAsk(ConversationState& state, Services& services, const TurnFileSteps& steps,
                const WordEntry* keywordEntry) {
  if (keywordEntry != nullptr) return recall(state, services, steps, *keywordEntry);
  return ask(state, services, steps);
}
