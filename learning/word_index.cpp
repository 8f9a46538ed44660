#include "learning/word_index.h"

#include "learning/learning_files.h"
#include "platform/file_system.h"
#include "text/sjis_text.h"

namespace {

// A space, up to 68 bytes of sentence, a space, the NUL.
constexpr int kFramedSentenceSize = 1 + kSentenceRecordSize + 1 + 1;
// A space, at most 21 bytes of a word field, a space, the NUL.
constexpr int kFramedWordSize = 1 + kMaxWordLength + 1 + 1;

// Spaces on both sides, so that only whole words match: " いい " is not in " いいえ ".
// Returns the framed length.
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

// The slot that receives `number`: the first one that is empty or holds it already.
// When all ten hold other numbers the oldest is dropped and the last slot is freed.
int slotFor(WordEntry& entry, std::uint16_t number) {
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    if (entry.sentenceNumbers[slot] == 0 || entry.sentenceNumbers[slot] == number) return slot;
  }
  for (int slot = 1; slot < kSentenceSlots; ++slot) {
    entry.sentenceNumbers[slot - 1] = entry.sentenceNumbers[slot];
  }
  return kSentenceSlots - 1;
}

} // namespace

int findWordEntry(LearningFiles& files, const char* word, WordEntry& entry) {
  FileSystem& fileSystem = *files.fileSystem;
  fileSystem.seek(files.indexFile, 0, SeekOrigin::start);
  while (readEntry(fileSystem, files.indexFile, entry)) {
    if (SjisText::equals(word, entry.word, wordLength(entry))) return 1;
  }
  return 0;
}

int linkSentenceToWords(LearningFiles& files, std::uint16_t sentenceNumber, const char* sentence) {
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
    if (entry.sentenceNumbers[slot] == sentenceNumber) continue; // already linked
    entry.sentenceNumbers[slot] = sentenceNumber;

    unsigned char bytes[kWordEntrySize];
    encodeWordEntry(entry, bytes);
    // Back to the start of this entry; afterwards the scan goes on with the next one.
    fileSystem.seek(handle, -kWordEntrySize, SeekOrigin::current);
    if (fileSystem.write(handle, bytes, kWordEntrySize) != kWordEntrySize) return -1;
  }
  return 0;
}
