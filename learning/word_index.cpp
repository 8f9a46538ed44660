#include "learning/word_index.h"

#include "learning/learning_files.h"
#include "learning/record_stream.h"
#include "platform/file_system.h"
#include "text/sjis_text.h"

namespace {

// A space, up to 68 bytes of sentence, a space, the NUL.
constexpr int kFramedSentenceSize = 1 + kSentenceRecordSize + 1 + 1;
// A space, at most 21 bytes of a word field, a space, the NUL.
constexpr int kFramedWordSize = 1 + kMaxWordLength + 1 + 1;

ScanBuffer indexBuffer;

unsigned byteOf(char c) { return static_cast<unsigned char>(c); }

// A sieve on the first two bytes of a word field. Before a pass, every pair that an entry
// wanted by the pass can begin with is marked; an entry whose pair is not marked is
// passed over at the cost of one bit test, and only the few others get the exact test of
// the record-by-record lookup. So the sieve may let through more than it must, never
// less, and the results are those of the exact test alone.
class WordSieve {
public:
  void clear() {
    for (std::uint64_t& word : bits_) word = 0;
  }
  void mark(unsigned first, unsigned second) {
    const unsigned key = first << 8 | second;
    bits_[key >> 6] |= std::uint64_t{1} << (key & 63);
  }
  void markEvery(unsigned first) {
    for (unsigned second = 0; second < 256; ++second) mark(first, second);
  }
  bool passes(const unsigned char* field) const {
    const unsigned key = static_cast<unsigned>(field[0]) << 8 | field[1];
    return (bits_[key >> 6] >> (key & 63) & 1) != 0;
  }

  // The fields whose word can be exactly `word`: its first two bytes, or its one byte
  // and the NUL, or the NUL and anything for the empty word.
  void markWord(const char* word, int length) {
    if (length == 0) {
      markEvery(0);
    } else if (length == 1) {
      mark(byteOf(word[0]), 0);
    } else {
      mark(byteOf(word[0]), byteOf(word[1]));
    }
  }

  // The fields whose framed word can occur in `framed` (a space, the sentence, a space).
  // A framed word " w " that occurs there starts right after a space, so w begins a
  // token (the bytes between two neighbouring spaces): a word of two bytes or more
  // without a space in them begins with the token's first two bytes; a word of one byte,
  // or one whose second byte is a space, is a token of one byte. Words that are empty or
  // begin with a space are rare enough to be let through whatever the sentence.
  void markFramedSentence(const char* framed, int length) {
    markEvery(0);
    markEvery(' ');
    int start = 1;
    for (int i = 1; i < length; ++i) {
      if (framed[i] != ' ') continue;
      const int tokenLength = i - start;
      if (tokenLength == 1) {
        mark(byteOf(framed[start]), 0);
        mark(byteOf(framed[start]), ' ');
      } else if (tokenLength >= 2) {
        mark(byteOf(framed[start]), byteOf(framed[start + 1]));
      }
      start = i + 1;
    }
  }

private:
  std::uint64_t bits_[65536 / 64];
};

WordSieve sieve;

const char* wordOf(const unsigned char* field) { return reinterpret_cast<const char*>(field); }

// The length of a field's word: up to its NUL, never more than 21 bytes.
int fieldWordLength(const unsigned char* field) {
  return SjisText::length(wordOf(field), kMaxWordLength);
}

// The exact test of a lookup: equal bytes and equal length.
bool holdsWord(const unsigned char* field, const char* word) {
  return SjisText::equals(word, wordOf(field), fieldWordLength(field));
}

// A word longer than any field holds (no NUL in its first 22 bytes) is never found.
bool findable(const char* word, int& length) {
  length = SjisText::length(word, kWordFieldSize);
  return length < kWordFieldSize;
}

// Spaces on both sides, so that only whole words match: " いい " is not in " いいえ ".
// Returns the framed length.
int frame(char* framed, const char* text, int length) {
  framed[0] = ' ';
  for (int i = 0; i < length; ++i) framed[1 + i] = text[i];
  framed[1 + length] = ' ';
  framed[2 + length] = '\0';
  return length + 2;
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
  int length;
  if (!findable(word, length)) return 0;
  sieve.clear();
  sieve.markWord(word, length);
  RecordScan scan(*files.fileSystem, files.indexFile, kWordEntrySize, indexBuffer);
  // The first entry that matches wins.
  while (const unsigned char* field = scan.next()) {
    if (sieve.passes(field) && holdsWord(field, word)) {
      decodeWordEntry(field, entry);
      return 1;
    }
  }
  return 0;
}

void classifyWords(LearningFiles& files, const char* const words[], int count, int known[]) {
  int pending = 0;
  sieve.clear();
  for (int i = 0; i < count; ++i) {
    known[i] = 0;
    int length;
    if (!findable(words[i], length)) continue;
    sieve.markWord(words[i], length);
    ++pending;
  }
  if (pending == 0) return;
  RecordScan scan(*files.fileSystem, files.indexFile, kWordEntrySize, indexBuffer);
  while (const unsigned char* field = scan.next()) {
    if (!sieve.passes(field)) continue;
    for (int i = 0; i < count; ++i) {
      if (known[i] != 0 || !holdsWord(field, words[i])) continue;
      known[i] = 1;
      if (--pending == 0) return;
    }
  }
}

int linkSentenceToWords(LearningFiles& files, std::uint16_t sentenceNumber, const char* sentence) {
  FileSystem& fileSystem = *files.fileSystem;
  const int handle = files.indexFile;

  char framedSentence[kFramedSentenceSize];
  const int sentenceLength =
      frame(framedSentence, sentence, SjisText::length(sentence, kSentenceRecordSize));
  sieve.clear();
  sieve.markFramedSentence(framedSentence, sentenceLength);

  WordEntry entry;
  char framedWord[kFramedWordSize];
  RecordScan scan(fileSystem, handle, kWordEntrySize, indexBuffer);
  while (const unsigned char* field = scan.next()) {
    if (!sieve.passes(field)) continue;
    decodeWordEntry(field, entry);
    const int wordFrameLength = frame(framedWord, entry.word, wordLength(entry));
    if (!SjisText::contains(framedSentence, sentenceLength, framedWord, wordFrameLength)) {
      continue;
    }
    const int slot = slotFor(entry, sentenceNumber);
    if (entry.sentenceNumbers[slot] == sentenceNumber) continue; // already linked
    entry.sentenceNumbers[slot] = sentenceNumber;

    unsigned char bytes[kWordEntrySize];
    encodeWordEntry(entry, bytes);
    // The whole entry in one write, in its own place; the scan goes on with the next.
    if (fileSystem.writeAt(handle, bytes, kWordEntrySize, scan.offset()) != kWordEntrySize) {
      return -1;
    }
  }
  return 0;
}
