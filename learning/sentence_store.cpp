#include "learning/sentence_store.h"

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "platform/file_system.h"
#include "text/sjis_text.h"

namespace {

// The record as it goes to disk: the text up to its NUL, then zeros. Whatever the
// caller's buffer holds after the terminator (the line editor can leave a byte there)
// never reaches the file.
void buildRecord(const char* sentence, int length, char (&record)[kSentenceRecordSize]) {
  for (int i = 0; i < kSentenceRecordSize; ++i) record[i] = i < length ? sentence[i] : '\0';
}

} // namespace

int storeSentence(LearningFiles& files, const char* sentence) {
  FileSystem& fileSystem = *files.fileSystem;
  const int handle = files.sentenceFile;
  const int length = SjisText::length(sentence, kSentenceRecordSize);

  SentenceRecord stored;
  int number = 1;
  fileSystem.seek(handle, 0, SeekOrigin::start);
  // One read per record; records past the 40000th are never compared.
  while (fileSystem.read(handle, stored.text, kSentenceRecordSize) == kSentenceRecordSize &&
         number <= kMaxSentences) {
    stored.text[kSentenceRecordSize] = '\0';
    const int storedLength = SjisText::length(stored.text, kSentenceRecordSize);
    // One being a prefix of the other counts as the same sentence; an empty stored
    // text is a prefix of everything.
    const int common = storedLength < length ? storedLength : length;
    if (SjisText::sameBytes(stored.text, sentence, common)) return number;
    ++number;
  }
  if (number > kMaxSentences) return 0;

  char record[kSentenceRecordSize];
  buildRecord(sentence, length, record);
  // Where the scan stopped: the record's place then always matches its number.
  fileSystem.seek(handle, (number - 1) * kSentenceRecordSize, SeekOrigin::start);
  const int written = fileSystem.write(handle, record, kSentenceRecordSize);
  return written == kSentenceRecordSize ? number : -1;
}
