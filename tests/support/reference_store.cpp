/*
 * Stores sentences and links them to words by walking the two files one record at a time, keeping
 * no state between calls. referenceLookUpCandidates first links the sentence into the index, then
 * scans the index from the start for each candidate word. A read that returns less than a whole
 * record counts as the end of the file.
 */
#include "tests/support/reference_store.h"

#include "learning/sentence_store.h"
#include "learning/word_index.h"
#include "platform/file_system.h"
#include "text/sjis_text.h"

namespace {

constexpr int kFramedSentenceSize = 1 + kSentenceRecordSize + 1 + 1;
constexpr int kFramedWordSize = 1 + kMaxWordLength + 1 + 1;

// The entry at `offset`, which then moves past it; false at the end or on a failed read.
bool readEntry(FileSystem& fileSystem, int handle, std::int32_t& offset, WordEntry& entry) {
  unsigned char bytes[kWordEntrySize];
  if (fileSystem.readAt(handle, bytes, kWordEntrySize, offset) != kWordEntrySize) return false;
  decodeWordEntry(bytes, entry);
  offset += kWordEntrySize;
  return true;
}

} // namespace

// Returns 1 or 0. After a miss, entry holds the last entry read, so callers must test the result
// before using it.
int referenceFindWordEntry(LearningFiles& files, const char* word, WordEntry& entry) {
  std::int32_t offset = 0;
  while (readEntry(*files.fileSystem, files.indexFile, offset, entry)) {
    if (SjisText::equals(word, entry.word, wordLength(entry))) return 1;
  }
  return 0;
}

// Returns the number of the matching or new record, 0 when no number is left, or -1 when the write
// falls short. Numbers start at 1: with 68-byte records, sentence 3 lies at offset 136.
int referenceStoreSentence(LearningFiles& files, const char* sentence) {
  FileSystem& fileSystem = *files.fileSystem;
  const int handle = files.sentenceFile;
  const int length = SjisText::length(sentence, kSentenceRecordSize);

  SentenceRecord stored;
  int number = 1;
  while (fileSystem.readAt(handle, stored.text, kSentenceRecordSize,
                           (number - 1) * kSentenceRecordSize) == kSentenceRecordSize &&
         number <= kMaxSentences) {
    // A full record has no zero byte of its own.
    stored.text[kSentenceRecordSize] = '\0';
    const int storedLength = SjisText::length(stored.text, kSentenceRecordSize);
    // Only the shorter length is compared, so a sentence that begins a stored one, or is begun by
    // it, gets that record's number.
    const int common = storedLength < length ? storedLength : length;
    if (SjisText::sameBytes(stored.text, sentence, common)) return number;
    ++number;
  }
  if (number > kMaxSentences) return 0;

  unsigned char record[kSentenceRecordSize];
  encodeSentenceRecord(sentence, record);
  const int written =
      fileSystem.writeAt(handle, record, kSentenceRecordSize, (number - 1) * kSentenceRecordSize);
  return written == kSentenceRecordSize ? number : -1;
}

int referenceLinkSentenceToWords(LearningFiles& files, std::uint16_t sentenceNumber,
                                 const char* sentence) {
  FileSystem& fileSystem = *files.fileSystem;
  const int handle = files.indexFile;

  char framedSentence[kFramedSentenceSize];
  const int sentenceLength =
      frameWithSpaces(framedSentence, sentence, SjisText::length(sentence, kSentenceRecordSize));

  WordEntry entry;
  char framedWord[kFramedWordSize];
  std::int32_t offset = 0;
  while (readEntry(fileSystem, handle, offset, entry)) {
    const int wordFrameLength = frameWithSpaces(framedWord, entry.word, wordLength(entry));
    if (!SjisText::contains(framedSentence, sentenceLength, framedWord, wordFrameLength)) {
      continue;
    }
    // An entry that did not take the number is left as it is on disk.
    if (!addSentenceNumber(entry, sentenceNumber)) continue;

    unsigned char bytes[kWordEntrySize];
    encodeWordEntry(entry, bytes);
    // readEntry has already moved offset on: with 46-byte entries, the one read at 46 leaves
    // offset at 92 and is written back at 46.
    if (fileSystem.writeAt(handle, bytes, kWordEntrySize, offset - kWordEntrySize) !=
        kWordEntrySize) {
      return -1;
    }
  }
  return 0;
}

int referenceLookUpCandidates(LearningFiles& files, const char* const words[], int count,
                              std::uint16_t sentenceNumber, const char* line,
                              CandidateEntries& found) {
  // Number 0 means there is nothing to link. Linking comes first so that the entries found below
  // already carry the new number.
  if (sentenceNumber != 0 && referenceLinkSentenceToWords(files, sentenceNumber, line) < 0) {
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    found.known[i] = referenceFindWordEntry(files, words[i], found.entries[i]);
  }
  return 0;
}

// The initializers are positional, so their order must follow the members of TurnFileSteps.
const TurnFileSteps referenceFileSteps{referenceStoreSentence, referenceLookUpCandidates,
                                       recallSentence, appendAnswer, appendNewWord};
