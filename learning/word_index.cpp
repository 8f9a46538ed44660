#include "learning/word_index.h"

#include <algorithm>
#include <cstring>

#include "learning/learning_files.h"
#include "learning/record_io.h"
#include "learning/record_scan.h"
#include "platform/file_system.h"
#include "text/sjis_text.h"

namespace {

// A space, up to 68 bytes of sentence, a space, the NUL.
constexpr int kFramedSentenceSize = 1 + kSentenceRecordSize + 1 + 1;
constexpr int kKeyBytes = 4;

ScanBuffer indexBuffer;

// The key of a word field: its first four bytes, those from its NUL on counted as zero,
// as a little-endian number. An entry can only hold a word, or stand framed in a
// sentence, when its key is that of the word or of a place in the sentence; so the key
// is exact on any bytes, a field without a NUL or with bytes after it included.
std::uint32_t fieldKey(const unsigned char* field) {
  const std::uint32_t bytes = static_cast<std::uint32_t>(field[0]) |
                              static_cast<std::uint32_t>(field[1]) << 8 |
                              static_cast<std::uint32_t>(field[2]) << 16 |
                              static_cast<std::uint32_t>(field[3]) << 24;
  // The high bit of each zero byte; exact for the lowest one, which is all that counts.
  // Its lowest bit shifted to the byte's low end, less one, masks the bytes before it;
  // without a zero byte the mask is all ones.
  const std::uint32_t zeros = (bytes - 0x01010101u) & ~bytes & 0x80808080u;
  return bytes & (((zeros & (0u - zeros)) >> 7) - 1);
}

// The key of `length` bytes of text followed by a NUL.
std::uint32_t textKey(const char* text, int length) {
  unsigned char field[kKeyBytes] = {};
  for (int i = 0; i < length && i < kKeyBytes; ++i) field[i] = static_cast<unsigned char>(text[i]);
  return fieldKey(field);
}

// The keys a pass is after, as a bit table of hashed keys: a field whose key's bit is
// clear is passed over at the cost of one test, the others get the exact tests. A key
// shares its bit with others now and then, so the filter lets through a little more
// than it must, never less.
class KeyFilter {
public:
  void clear() { std::memset(bits_, 0, sizeof bits_); }
  void add(std::uint32_t key) {
    const std::uint32_t bit = hash(key);
    bits_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
  bool passes(std::uint32_t key) const {
    const std::uint32_t bit = hash(key);
    return (bits_[bit >> 6] >> (bit & 63) & 1) != 0;
  }

private:
  static constexpr int kBits = 16;
  static std::uint32_t hash(std::uint32_t key) { return key * 0x9E3779B1u >> (32 - kBits); }
  std::uint64_t bits_[(1u << kBits) / 64]; // bit hash(key) set for every key added
};

KeyFilter filter;

// The framed sentence: a space, the sentence, a space, so that only whole words match
// (" いい " is not in " いいえ "), and the places where a framed word can begin.
struct FramedSentence {
  char bytes[kFramedSentenceSize];  // " sentence " and a NUL
  int length = 0;                   // of bytes, without the NUL
  int spaces[kFramedSentenceSize];  // where each space of bytes stands, in order
  int spaceCount = 0;               // entries of spaces

  explicit FramedSentence(const char* sentence)
      : length(frameWithSpaces(bytes, sentence, SjisText::length(sentence, kSentenceRecordSize))) {
    for (int i = 0; i < length; ++i) {
      if (bytes[i] == ' ') spaces[spaceCount++] = i;
    }
  }

  // Every key that a word standing framed here can have. Such a word begins right after
  // a space: one of four bytes or more has the four bytes there; a shorter one is the
  // bytes up to a space.
  void addKeys(KeyFilter& keys) const {
    for (int s = 0; s < spaceCount; ++s) {
      const int start = spaces[s] + 1;
      for (int wordLength = 0; wordLength < kKeyBytes && start + wordLength < length;
           ++wordLength) {
        if (bytes[start + wordLength] == ' ') keys.add(textKey(bytes + start, wordLength));
      }
      if (start + kKeyBytes < length) keys.add(textKey(bytes + start, kKeyBytes));
    }
  }

  // The exact test: " word " occurs here, with the word as the field holds it.
  bool holdsFramed(const unsigned char* field, int wordLength) const {
    for (int s = 0; s < spaceCount; ++s) {
      const int start = spaces[s] + 1;
      const int end = start + wordLength;
      if (end >= length) return false;
      if (bytes[end] == ' ' &&
          std::memcmp(bytes + start, field, static_cast<std::size_t>(wordLength)) == 0) {
        return true;
      }
    }
    return false;
  }
};

// One pass: the words looked up, the sentence linked, and how far both have got.
class IndexPass {
public:
  IndexPass(LearningFiles& files, const char* const words[], int count,
            std::uint16_t sentenceNumber, const char* sentence, CandidateEntries& found)
      : fileSystem_(*files.fileSystem),
        handle_(files.indexFile),
        words_(words),
        count_(count),
        sentenceNumber_(sentenceNumber),
        framed_(sentence),
        found_(found) {
    filter.clear();
    for (int i = 0; i < count_; ++i) {
      found_.known[i] = 0;
      lengths_[i] = SjisText::length(words_[i], kWordFieldSize);
      // A word longer than any field holds is never found.
      if (lengths_[i] >= kWordFieldSize) continue;
      filter.add(textKey(words_[i], lengths_[i]));
      ++pending_;
    }
    if (sentenceNumber_ != 0) framed_.addKeys(filter);
  }

  int run() {
    if (isOver()) return 0;
    RecordScan scan(fileSystem_, handle_, kWordEntrySize, indexBuffer);
    // The one loop that every entry of the index goes through.
    const auto passes = [](const unsigned char* field) { return filter.passes(fieldKey(field)); };
    while (const unsigned char* field = scan.nextWhere(passes)) {
      if (examine(field, scan.offset()) < 0) return -1;
      if (isOver()) return 0;
    }
    return scan.failed() ? -1 : 0;
  }

private:
  // A pass that only looks up is over once every word is found.
  bool isOver() const { return sentenceNumber_ == 0 && pending_ == 0; }

  // The exact tests on an entry that passed the filter, on its bytes in the buffer; the
  // entry is decoded only to be rewritten or kept.
  int examine(const unsigned char* field, std::int32_t at) {
    const int wordLength = wordFieldLength(field);
    WordEntry entry;
    bool decoded = false;
    if (sentenceNumber_ != 0 && framed_.holdsFramed(field, wordLength)) {
      decodeWordEntry(field, entry);
      decoded = true;
      // The whole entry in one write, in its own place; the pass goes on with the next.
      if (addSentenceNumber(entry, sentenceNumber_) &&
          writeWordEntry(fileSystem_, handle_, at, entry) < 0) {
        return -1;
      }
    }
    for (int i = 0; i < count_; ++i) {
      if (found_.known[i] != 0 || lengths_[i] != wordLength ||
          std::memcmp(field, words_[i], static_cast<std::size_t>(wordLength)) != 0) {
        continue;
      }
      if (!decoded) {
        decodeWordEntry(field, entry);
        decoded = true;
      }
      found_.known[i] = 1;
      found_.entries[i] = entry;
      --pending_;
    }
    return 0;
  }

  FileSystem& fileSystem_;
  int handle_;                   // MATRIX.DAT
  const char* const* words_;     // the candidate words looked up
  int count_;                    // of words_, 0 to 10
  std::uint16_t sentenceNumber_; // the stored line's number; 0: nothing is linked
  FramedSentence framed_;        // the stored line, framed
  CandidateEntries& found_;      // the answer, filled as the pass goes
  int lengths_[kMaxCandidates];  // of each word, up to its NUL (22 or more: never found)
  int pending_ = 0;              // candidates not found yet (too long ones left out)
};

} // namespace

int lookUpCandidates(LearningFiles& files, const char* const words[], int count,
                     std::uint16_t sentenceNumber, const char* sentence, CandidateEntries& found) {
  if (count > kMaxCandidates) count = kMaxCandidates;
  IndexPass pass(files, words, count, sentenceNumber, sentence, found);
  return pass.run();
}

int findKnownWords(LearningFiles& files, const char* text, const TextSpan spans[], int count,
                   std::uint8_t known[]) {
  if (count > kMostTextSpans) count = kMostTextSpans;
  // The pieces a field can be, in the order of their keys: those of a key found at once.
  std::uint16_t byKey[kMostTextSpans];
  std::uint32_t keys[kMostTextSpans];
  int pending = 0;
  filter.clear();
  for (int i = 0; i < count; ++i) {
    known[i] = 0;
    keys[i] = textKey(text + spans[i].start, spans[i].length);
    if (spans[i].length >= kWordFieldSize) continue; // longer than any field holds
    filter.add(keys[i]);
    byKey[pending++] = static_cast<std::uint16_t>(i);
  }
  if (pending == 0) return 0;
  std::sort(byKey, byKey + pending,
            [&](std::uint16_t a, std::uint16_t b) { return keys[a] < keys[b]; });
  const int candidates = pending;
  RecordScan scan(*files.fileSystem, files.indexFile, kWordEntrySize, indexBuffer);
  const auto passes = [](const unsigned char* field) { return filter.passes(fieldKey(field)); };
  while (const unsigned char* field = scan.nextWhere(passes)) {
    const std::uint32_t key = fieldKey(field);
    const int wordLength = wordFieldLength(field);
    const std::uint16_t* first = std::lower_bound(
        byKey, byKey + candidates, key, [&](std::uint16_t i, std::uint32_t k) { return keys[i] < k; });
    for (const std::uint16_t* at = first; at < byKey + candidates && keys[*at] == key; ++at) {
      const TextSpan& span = spans[*at];
      if (known[*at] != 0 || span.length != wordLength ||
          std::memcmp(field, text + span.start, static_cast<std::size_t>(wordLength)) != 0) {
        continue;
      }
      known[*at] = 1;
      if (--pending == 0) return 0;
    }
  }
  return scan.failed() ? -1 : 0;
}

int findWordEntry(LearningFiles& files, const char* word, WordEntry& entry) {
  CandidateEntries lookup;
  const char* const words[] = {word};
  if (lookUpCandidates(files, words, 1, 0, "", lookup) < 0) return -1;
  if (lookup.known[0] == 0) return 0;
  entry = lookup.entries[0];
  return 1;
}

int linkSentenceToWords(LearningFiles& files, std::uint16_t sentenceNumber, const char* sentence) {
  CandidateEntries lookup;
  return lookUpCandidates(files, nullptr, 0, sentenceNumber, sentence, lookup);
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
