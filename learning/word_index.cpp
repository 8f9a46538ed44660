#include "learning/word_index.h"

#include "learning/learning_files.h"
#include "learning/record_io.h"
#include "learning/record_scan.h"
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

// The length of a word that a field can hold, or -1 for a longer one (no NUL in its
// first 22 bytes), which is never found.
int findableLength(const char* word) {
  const int length = SjisText::length(word, kWordFieldSize);
  return length < kWordFieldSize ? length : -1;
}

} // namespace

int findWordEntry(LearningFiles& files, const char* word, WordEntry& entry) {
  const int length = findableLength(word);
  if (length < 0) return 0;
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

namespace {

// One pass of the index for up to ten words: the first entry of each. 0, or -1 when a
// read failed before every word was found. The pass ends early once every word is found.
int findWordEntries(LearningFiles& files, const char* const words[], int count,
                    CandidateEntries& found) {
  int pending = 0;
  sieve.clear();
  for (int i = 0; i < count; ++i) {
    found.known[i] = 0;
    const int length = findableLength(words[i]);
    if (length < 0) continue;
    sieve.markWord(words[i], length);
    ++pending;
  }
  if (pending == 0) return 0;
  RecordScan scan(*files.fileSystem, files.indexFile, kWordEntrySize, indexBuffer);
  while (const unsigned char* field = scan.next()) {
    if (!sieve.passes(field)) continue;
    for (int i = 0; i < count; ++i) {
      if (found.known[i] != 0 || !holdsWord(field, words[i])) continue;
      found.known[i] = 1;
      decodeWordEntry(field, found.entries[i]);
      if (--pending == 0) return 0;
    }
  }
  return scan.failed() ? -1 : 0;
}

} // namespace

int lookUpCandidates(LearningFiles& files, const char* const words[], int count,
                     std::uint16_t sentenceNumber, const char* line, CandidateEntries& found) {
  // Linking changes no word, so the lookup after it finds what it would find before; the
  // entries it keeps are the linked ones.
  if (sentenceNumber != 0 && linkSentenceToWords(files, sentenceNumber, line) < 0) return -1;
  return findWordEntries(files, words, count, found);
}

int linkSentenceToWords(LearningFiles& files, std::uint16_t sentenceNumber, const char* sentence) {
  FileSystem& fileSystem = *files.fileSystem;
  const int handle = files.indexFile;

  char framedSentence[kFramedSentenceSize];
  const int sentenceLength =
      frameWithSpaces(framedSentence, sentence, SjisText::length(sentence, kSentenceRecordSize));
  sieve.clear();
  sieve.markFramedSentence(framedSentence, sentenceLength);

  WordEntry entry;
  char framedWord[kFramedWordSize];
  RecordScan scan(fileSystem, handle, kWordEntrySize, indexBuffer);
  while (const unsigned char* field = scan.next()) {
    if (!sieve.passes(field)) continue;
    decodeWordEntry(field, entry);
    const int wordFrameLength = frameWithSpaces(framedWord, entry.word, wordLength(entry));
    if (!SjisText::contains(framedSentence, sentenceLength, framedWord, wordFrameLength)) {
      continue;
    }
    if (!addSentenceNumber(entry, sentenceNumber)) continue; // already linked
    // The whole entry in one write, in its own place; the scan goes on with the next.
    if (writeWordEntry(fileSystem, handle, scan.offset(), entry) < 0) return -1;
  }
  return scan.failed() ? -1 : 0;
}

int appendNewWord(LearningFiles& files, const char* word, std::uint16_t sentenceNumber) {
  return appendWordEntry(*files.fileSystem, files.indexFile, makeWordEntry(word, sentenceNumber));
}

int frameWithSpaces(char* framed, const char* text, int length) {
  framed[0] = ' ';
  for (int i = 0; i < length; ++i) framed[1 + i] = text[i];
  framed[1 + length] = ' ';
  framed[2 + length] = '\0';
  return length + 2;
}
