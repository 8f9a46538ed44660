#include "talk/recall_or_ask.h"

#include <cstdint>
#include <cstdio>

#include "learning/word_index.h"
#include "platform/file_system.h"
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

// The longest question, with a keyword of 19 bytes, is 44 bytes and its NUL.
constexpr int kLongestKeyword = 19;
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
  showReply(services.console, reply);
  return readLine(services.console, state.lineBuffer) == 0 ? 0 : 1;
}

// Reads sentence `number` into the line buffer. A number past the end of the file
// reads nothing, and the buffer keeps what it held; a record is taken whole or not
// at all.
void readSentence(ConversationState& state, FileSystem& fileSystem, std::uint16_t number) {
  const int handle = state.files.sentenceFile;
  SentenceRecord record;
  fileSystem.seek(handle, (static_cast<std::int32_t>(number) - 1) * kSentenceRecordSize,
                  SeekOrigin::start);
  if (fileSystem.read(handle, record.text, kSentenceRecordSize) == kSentenceRecordSize) {
    for (int i = 0; i < kSentenceRecordSize; ++i) state.lineBuffer[i] = record.text[i];
  }
  state.lineBuffer[kSentenceRecordSize] = '\0';
}

int recall(ConversationState& state, Services& services, const WordEntry& entry) {
  const int count = sentenceCount(entry);
  if (count == 0) {
    // An entry made while BUN.DAT was full points to no sentence: nothing to recall.
    const int row = randomIndex(services.clock,
                                static_cast<std::uint16_t>(countRows(fallbackReplies)));
    return replyAndRead(state, services, fallbackReplies[row]);
  }
  const int slot = randomIndex(services.clock, static_cast<std::uint16_t>(count));
  readSentence(state, services.fileSystem, entry.sentenceNumbers[slot]);
  if (state.swapPronouns) swapLeadingPerson(state.lineBuffer);
  convertEnding(state.lineBuffer);
  return replyAndRead(state, services, state.lineBuffer);
}

// Appends the normalized answer as a record of its own, the text and zeros only (the
// line editor can leave a stale byte behind the NUL). Returns its sentence number, 0
// when BUN.DAT is full, -1 when the record could not be written in full.
int appendAnswer(ConversationState& state, FileSystem& fileSystem) {
  const int handle = state.files.sentenceFile;
  const std::int32_t size = fileSystem.seek(handle, 0, SeekOrigin::end);
  if (size < 0) return -1;
  const std::int32_t count = size / kSentenceRecordSize;
  if (count >= kMaxSentences) return 0;

  char record[kSentenceRecordSize];
  const int length = SjisText::length(state.lineBuffer, kSentenceRecordSize);
  for (int i = 0; i < kSentenceRecordSize; ++i) record[i] = i < length ? state.lineBuffer[i] : '\0';
  // At the end of the last whole record, so that the record stands where its number says.
  fileSystem.seek(handle, count * kSentenceRecordSize, SeekOrigin::start);
  if (fileSystem.write(handle, record, kSentenceRecordSize) != kSentenceRecordSize) return -1;
  return count + 1;
}

// Appends the entry of a new word with the answer's number (none when it is 0).
// Returns the bytes written.
int appendEntry(ConversationState& state, FileSystem& fileSystem, std::uint16_t number) {
  WordEntry entry{};
  SjisText::copy(entry.word, kWordFieldSize, state.keyword);
  entry.sentenceNumbers[0] = number;
  unsigned char bytes[kWordEntrySize];
  encodeWordEntry(entry, bytes);
  const int handle = state.files.indexFile;
  const std::int32_t size = fileSystem.seek(handle, 0, SeekOrigin::end);
  if (size < 0) return -1;
  // After the last whole entry: when the start-up cut could not remove a torn tail, the
  // new entry goes over it instead of behind it, where the next start would cut it up.
  const std::int32_t end = size / kWordEntrySize * kWordEntrySize;
  if (end != size) fileSystem.seek(handle, end, SeekOrigin::start);
  return fileSystem.write(handle, bytes, kWordEntrySize);
}

int ask(ConversationState& state, Services& services) {
  char question[kQuestionSize];
  std::snprintf(question, sizeof question, questionFor(state.keyword), state.keyword);
  if (replyAndRead(state, services, question) == 0) return 0;
  if (validateLine(state.lineBuffer) < 0) return 1; // the driver deals with the rejected line

  const int number = appendAnswer(state, services.fileSystem);
  if (number < 0) return -1;
  const int written = appendEntry(state, services.fileSystem, static_cast<std::uint16_t>(number));
  ++state.newWordCount;
  return written == kWordEntrySize ? 1 : -1;
}

} // namespace

int recallOrAsk(ConversationState& state, Services& services) {
  WordEntry entry;
  if (findWordEntry(state.files, state.keyword, entry) == 1) return recall(state, services, entry);
  return ask(state, services);
}
