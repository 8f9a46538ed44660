#include "tests/support/reference_store.h"

#include <cstdio>

#include "learning/sentence_store.h"
#include "learning/word_index.h"
#include "platform/file_system.h"
#include "talk/keyword_choice.h"
#include "talk/line_editor.h"
#include "talk/line_validation.h"
#include "talk/recall_or_ask.h"
#include "talk/reply_tables.h"
#include "talk/screen.h"
#include "talk/speech_conversion.h"
#include "text/sjis_text.h"

namespace {

// ---- The word index, one read per entry --------------------------------------------

constexpr int kFramedSentenceSize = 1 + kSentenceRecordSize + 1 + 1;
constexpr int kFramedWordSize = 1 + kMaxWordLength + 1 + 1;

int frame(char* framed, const char* text, int length) {
  framed[0] = ' ';
  for (int i = 0; i < length; ++i) framed[1 + i] = text[i];
  framed[1 + length] = ' ';
  framed[2 + length] = '\0';
  return length + 2;
}

bool readEntry(FileSystem& fileSystem, int handle, WordEntry& entry) {
  unsigned char bytes[kWordEntrySize];
  if (fileSystem.read(handle, bytes, kWordEntrySize) != kWordEntrySize) return false;
  decodeWordEntry(bytes, entry);
  return true;
}

int slotFor(WordEntry& entry, std::uint16_t number) {
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    if (entry.sentenceNumbers[slot] == 0 || entry.sentenceNumbers[slot] == number) return slot;
  }
  for (int slot = 1; slot < kSentenceSlots; ++slot) {
    entry.sentenceNumbers[slot - 1] = entry.sentenceNumbers[slot];
  }
  return kSentenceSlots - 1;
}

// ---- The recall, as it was, over the reference lookup ------------------------------

constexpr char kWhatQuestion[] = "「%s」 って なに ？";
constexpr char kWhoQuestion[] = "「%s」 って だれ ？";
constexpr char kMeaningQuestion[] = "「%s」 って どういうこと ？";
constexpr int kQuestionSize = sizeof kMeaningQuestion - 2 + 19;

template <int N>
bool endsWith(const char* text, int length, const char (&ending)[N]) {
  constexpr int endingLength = N - 1;
  return endingLength <= length &&
         SjisText::sameBytes(text + length - endingLength, ending, endingLength);
}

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

int replyAndRead(ConversationState& state, Services& services, const char* reply) {
  showReply(services.console, reply);
  return readLine(services.console, state.lineBuffer) == 0 ? 0 : 1;
}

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

int appendAnswer(ConversationState& state, FileSystem& fileSystem) {
  const int handle = state.files.sentenceFile;
  const std::int32_t size = fileSystem.seek(handle, 0, SeekOrigin::end);
  if (size < 0) return -1;
  const std::int32_t count = size / kSentenceRecordSize;
  if (count >= kMaxSentences) return 0;

  char record[kSentenceRecordSize];
  const int length = SjisText::length(state.lineBuffer, kSentenceRecordSize);
  for (int i = 0; i < kSentenceRecordSize; ++i) record[i] = i < length ? state.lineBuffer[i] : '\0';
  fileSystem.seek(handle, count * kSentenceRecordSize, SeekOrigin::start);
  if (fileSystem.write(handle, record, kSentenceRecordSize) != kSentenceRecordSize) return -1;
  return count + 1;
}

int appendEntry(ConversationState& state, FileSystem& fileSystem, std::uint16_t number) {
  WordEntry entry{};
  SjisText::copy(entry.word, kWordFieldSize, state.keyword);
  entry.sentenceNumbers[0] = number;
  unsigned char bytes[kWordEntrySize];
  encodeWordEntry(entry, bytes);
  const int handle = state.files.indexFile;
  if (fileSystem.seek(handle, 0, SeekOrigin::end) < 0) return -1;
  return fileSystem.write(handle, bytes, kWordEntrySize);
}

int ask(ConversationState& state, Services& services) {
  char question[kQuestionSize];
  std::snprintf(question, sizeof question, questionFor(state.keyword), state.keyword);
  if (replyAndRead(state, services, question) == 0) return 0;
  if (validateLine(state.lineBuffer) < 0) return 1;

  const int number = appendAnswer(state, services.fileSystem);
  if (number < 0) return -1;
  const int written = appendEntry(state, services.fileSystem, static_cast<std::uint16_t>(number));
  ++state.newWordCount;
  return written == kWordEntrySize ? 1 : -1;
}

// The keyword choice's candidate lists.
struct CandidateList {
  int slots[kWordSlotCount];
  int count = 0;
  void add(int slot) { slots[count++] = slot; }
};

} // namespace

int referenceFindWordEntry(LearningFiles& files, const char* word, WordEntry& entry) {
  FileSystem& fileSystem = *files.fileSystem;
  fileSystem.seek(files.indexFile, 0, SeekOrigin::start);
  while (readEntry(fileSystem, files.indexFile, entry)) {
    if (SjisText::equals(word, entry.word, wordLength(entry))) return 1;
  }
  return 0;
}

int referenceStoreSentence(LearningFiles& files, const char* sentence) {
  FileSystem& fileSystem = *files.fileSystem;
  const int handle = files.sentenceFile;
  const int length = SjisText::length(sentence, kSentenceRecordSize);

  SentenceRecord stored;
  int number = 1;
  fileSystem.seek(handle, 0, SeekOrigin::start);
  while (fileSystem.read(handle, stored.text, kSentenceRecordSize) == kSentenceRecordSize &&
         number <= kMaxSentences) {
    stored.text[kSentenceRecordSize] = '\0';
    const int storedLength = SjisText::length(stored.text, kSentenceRecordSize);
    const int common = storedLength < length ? storedLength : length;
    if (SjisText::sameBytes(stored.text, sentence, common)) return number;
    ++number;
  }
  if (number > kMaxSentences) return 0;

  char record[kSentenceRecordSize];
  for (int i = 0; i < kSentenceRecordSize; ++i) record[i] = i < length ? sentence[i] : '\0';
  fileSystem.seek(handle, (number - 1) * kSentenceRecordSize, SeekOrigin::start);
  const int written = fileSystem.write(handle, record, kSentenceRecordSize);
  return written == kSentenceRecordSize ? number : -1;
}

int referenceLinkSentenceToWords(LearningFiles& files, std::uint16_t sentenceNumber,
                                 const char* sentence) {
  FileSystem& fileSystem = *files.fileSystem;
  const int handle = files.indexFile;

  char framedSentence[kFramedSentenceSize];
  const int sentenceLength =
      frame(framedSentence, sentence, SjisText::length(sentence, kSentenceRecordSize));

  WordEntry entry;
  char framedWord[kFramedWordSize];
  fileSystem.seek(handle, 0, SeekOrigin::start);
  while (readEntry(fileSystem, handle, entry)) {
    const int wordFrameLength = frame(framedWord, entry.word, wordLength(entry));
    if (!SjisText::contains(framedSentence, sentenceLength, framedWord, wordFrameLength)) {
      continue;
    }
    const int slot = slotFor(entry, sentenceNumber);
    if (entry.sentenceNumbers[slot] == sentenceNumber) continue;
    entry.sentenceNumbers[slot] = sentenceNumber;

    unsigned char bytes[kWordEntrySize];
    encodeWordEntry(entry, bytes);
    fileSystem.seek(handle, -kWordEntrySize, SeekOrigin::current);
    if (fileSystem.write(handle, bytes, kWordEntrySize) != kWordEntrySize) return -1;
  }
  return 0;
}

int referenceChooseKeyword(LearningFiles& files, const char* exclusionText,
                           const char (&wordSlots)[kWordSlotCount][kWordSlotSize], char* keyword,
                           int question, Clock& clock) {
  const int exclusionLength = SjisText::length(exclusionText, kExclusionBufferSize);
  CandidateList known;
  CandidateList fresh;
  WordEntry scratch;
  for (int slot = 0; slot < kWordSlotCount && wordSlots[slot][0] != '\0'; ++slot) {
    const char* word = wordSlots[slot];
    const int length = SjisText::length(word, kWordSlotSize);
    if (SjisText::contains(exclusionText, exclusionLength, word, length)) continue;
    if (referenceFindWordEntry(files, word, scratch) == 1) {
      known.add(slot);
    } else {
      fresh.add(slot);
    }
  }

  for (int i = 0; i < 20; ++i) keyword[i] = '\0';
  const CandidateList& preferred = question != 0 ? known : fresh;
  const CandidateList& other = question != 0 ? fresh : known;
  const CandidateList& chosen = preferred.count != 0 ? preferred : other;
  if (chosen.count == 0) return 0;

  const int pick = randomIndex(clock, static_cast<std::uint16_t>(chosen.count));
  SjisText::copy(keyword, 20, wordSlots[chosen.slots[pick]]);
  return 1;
}

int referenceRecallOrAsk(ConversationState& state, Services& services) {
  WordEntry entry;
  if (referenceFindWordEntry(state.files, state.keyword, entry) == 1) {
    return recall(state, services, entry);
  }
  return ask(state, services);
}

const StoreAlgorithms programAlgorithms{"streamed", chooseKeyword, storeSentence,
                                        linkSentenceToWords, recallOrAsk};
const StoreAlgorithms referenceAlgorithms{"record by record", referenceChooseKeyword,
                                          referenceStoreSentence, referenceLinkSentenceToWords,
                                          referenceRecallOrAsk};

int runTurn(const StoreAlgorithms& algorithms, ConversationState& state, Services& services) {
  const int question = validateLine(state.lineBuffer);
  if (question < 0) return readLine(services.console, state.lineBuffer) == 0 ? 0 : 1;
  splitWords(state.lineBuffer, state.wordSlots);
  if (algorithms.chooseKeyword(state.files, state.exclusionText, state.wordSlots, state.keyword,
                               question, services.clock) == 0) {
    const int row = randomIndex(services.clock, static_cast<std::uint16_t>(state.fallbackCount));
    showReply(services.console, fallbackReplies[row]);
    return readLine(services.console, state.lineBuffer) == 0 ? 0 : 1;
  }
  const int sentenceNumber = algorithms.storeSentence(state.files, state.lineBuffer);
  if (sentenceNumber < 0) return -1;
  if (sentenceNumber > 0 &&
      algorithms.linkSentenceToWords(state.files, static_cast<std::uint16_t>(sentenceNumber),
                                     state.lineBuffer) < 0) {
    return -1;
  }
  return algorithms.recallOrAsk(state, services);
}
