#include "learning/sentence_store.h"

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "learning/record_io.h"
#include "learning/record_scan.h"
#include "platform/file_system.h"
#include "text/sjis_text.h"

namespace {

// One being a prefix of the other counts as the same sentence; an empty stored text is a
// prefix of everything. Walks only as far as the two agree, so most records are told
// apart by their first byte. `length` is at most 68, so the walk never leaves the record.
bool sameSentence(const unsigned char* stored, const char* sentence, int length) {
  for (int i = 0; i < length; ++i) {
    if (stored[i] == 0) return true; // the stored text ended first
    if (stored[i] != static_cast<unsigned char>(sentence[i])) return false;
  }
  return true; // the sentence ended first, or both at once
}

// A new sentence reaches the disk before any entry that points at it is written: the
// word index is only ever rewritten or appended after this, so a power cut can lose a
// link, never leave one to a sentence that is not there. A failed sync is a failed write.
bool onDisk(FileSystem& fileSystem, int handle) { return fileSystem.syncToDisk(handle) == 0; }

} // namespace

int storeSentence(LearningFiles& files, const char* sentence) {
  FileSystem& fileSystem = *files.fileSystem;
  const int handle = files.sentenceFile;
  const int length = SjisText::length(sentence, kSentenceRecordSize);

  RecordScan scan(fileSystem, handle, kSentenceRecordSize, files.sentenceScan);
  int number = 1;
  // Records past the 40000th are never compared.
  while (number <= kMaxSentences) {
    const unsigned char* stored = scan.next();
    if (stored == nullptr) break;
    if (sameSentence(stored, sentence, length)) return number;
    ++number;
  }
  if (number > kMaxSentences) return 0;

  // The scan must have stopped at the last whole record. A read that failed on the way
  // stops it early, and writing there would overwrite a stored sentence: that is
  // reported as a failed write instead, with nothing written.
  if (countRecords(fileSystem, handle, kSentenceRecordSize) != number - 1) {
    return -1;
  }
  // Where the scan stopped: the record's place then always matches its number, and an
  // incomplete record at the end is written over.
  if (writeSentence(fileSystem, handle, static_cast<std::uint16_t>(number), sentence) != 0) {
    return -1;
  }
  return onDisk(fileSystem, handle) ? number : -1;
}

void recallSentence(LearningFiles& files, std::uint16_t number, char* text) {
  readSentence(*files.fileSystem, files.sentenceFile, number, text);
}

int appendAnswer(LearningFiles& files, const char* answer) {
  const int number = appendSentence(*files.fileSystem, files.sentenceFile, answer);
  if (number <= 0) return number;
  return onDisk(*files.fileSystem, files.sentenceFile) ? number : -1;
}
