#pragma once
// What the passes over the word index keep, for one set of open learning files
// (LearningFiles::index): the read buffer, the filter of the keys a pass is after, the
// words it looks for, and the record of the last typed line's pass. Only word_index.cpp
// works on it.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "learning/record_formats.h"
#include "learning/record_scan.h"

class FileSystem;
struct LearningFiles;

namespace WordIndexParts {

constexpr int kKeyBytes = 4;

// The key of a word field: its first four bytes, those from its NUL on counted as zero,
// as a little-endian number. An entry can only hold a word, or stand framed in a
// sentence, when its key is that of the word or of a place in the sentence; so the key
// is exact on any bytes, a field without a NUL or with bytes after it included.
inline std::uint32_t fieldKey(const unsigned char* field) {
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
inline std::uint32_t textKey(const char* text, int length) {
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

// The words a pass looks for, in the order of their keys, so that a field finds its word
// at once whatever their number; a word given twice is looked for once. The bytes are
// kept by pointer.
class WordTable {
public:
  // The pieces of a line, or the spans a segmenter asks about.
  // (kMostLinePieces and kMostTextSpans of word_index.h, checked in word_index.cpp.)
  static constexpr int kCapacity = kSentenceRecordSize * kMaxWordLength;

  void clear() { count_ = 0; }

  // The place of the word in the order of adding, or -1 for a word longer than any field
  // holds, which is never found.
  int add(const char* bytes, int length) {
    assert(count_ < kCapacity);
    if (length >= kWordFieldSize || count_ >= kCapacity) return -1;
    words_[count_] = {bytes, static_cast<std::uint8_t>(length), textKey(bytes, length), 0};
    return count_++;
  }

  // Sorts the words, merges equal ones and puts their keys in `keys`. Then idOf gives
  // each added word its id, the same for equal words, below distinct().
  void finish(KeyFilter& keys) {
    for (int i = 0; i < count_; ++i) {
      words_[i].added = static_cast<std::uint16_t>(i);
      keys.add(words_[i].key);
    }
    std::sort(words_, words_ + count_, [](const Word& a, const Word& b) { return less(a, b); });
    distinct_ = 0;
    for (int i = 0; i < count_; ++i) {
      if (distinct_ == 0 || less(words_[distinct_ - 1], words_[i])) words_[distinct_++] = words_[i];
      ids_[words_[i].added] = static_cast<std::uint16_t>(distinct_ - 1);
    }
  }

  int idOf(int added) const { return added < 0 ? -1 : ids_[added]; }
  int distinct() const { return distinct_; }

  // The id of the word that `length` bytes at `bytes` are, -1 when none is.
  int find(const void* bytes, int length, std::uint32_t key) const {
    const Word* at = std::lower_bound(words_, words_ + distinct_, key,
                                      [](const Word& word, std::uint32_t k) { return word.key < k; });
    for (; at < words_ + distinct_ && at->key == key; ++at) {
      if (at->length == length &&
          std::memcmp(at->bytes, bytes, static_cast<std::size_t>(length)) == 0) {
        return static_cast<int>(at - words_);
      }
    }
    return -1;
  }
  int findText(const char* bytes, int length) const {
    return length >= kWordFieldSize ? -1 : find(bytes, length, textKey(bytes, length));
  }

private:
  struct Word {
    const char* bytes; // the caller's, not NUL-ended
    std::uint8_t length; // of bytes, below kWordFieldSize
    std::uint32_t key; // textKey of the bytes
    std::uint16_t added; // its place among the words added
  };
  static bool less(const Word& a, const Word& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.length != b.length) return a.length < b.length;
    return std::memcmp(a.bytes, b.bytes, a.length) < 0;
  }

  Word words_[kCapacity];          // sorted and merged by finish
  std::uint16_t ids_[kCapacity];   // the id of each word added
  int count_ = 0; // words added
  int distinct_ = 0; // words after finish merged equal ones
};

// What the pass over a typed line recorded, for the turn that follows it: the line, every
// piece of it that can become a word, and the entries of those pieces in file order, up
// to a bound; a piece whose entries went past the bound is marked, and the turn then
// makes a pass of its own. It holds as long as nothing is written to the index.
struct LineRecord {
  static constexpr int kMostEntries = 256;

  struct Found {
    int id;              // the piece the entry holds exactly, or -1
    bool odd;            // its word is empty or has a space: it may stand framed across words
    std::int32_t offset; // of the entry in MATRIX.DAT
    WordEntry entry;     // as the pass read it, then as linked
  };

  bool holds = false; // the record answers for the index as it stands
  const LearningFiles* files = nullptr; // whose pass it is
  const FileSystem* fileSystem = nullptr; // their file system then
  int indexFile = -1; // and their MATRIX.DAT
  char text[kSentenceRecordSize + 1] = {}; // the typed line, NUL-ended
  int length = 0; // its bytes
  bool boundary[kSentenceRecordSize + 1] = {}; // a character of the text begins or ends here
  WordTable pieces; // every piece of it on its characters
  std::uint16_t entryCount[WordTable::kCapacity] = {}; // of each piece, up to the bound
  bool cutShort[WordTable::kCapacity] = {};            // the bound left entries of it out
  bool oddCutShort = false;                            // the same for the other words
  Found found[kMostEntries]; // the entries kept, in file order
  int foundCount = 0; // entries of found

  // Whether it holds a pass over the index of `other` (word_index.cpp).
  bool isFor(const LearningFiles& other) const;
  bool isFor(const LearningFiles& other, const char* line, int lineLength) const {
    return isFor(other) && lineLength == length &&
           std::memcmp(text, line, static_cast<std::size_t>(length)) == 0;
  }

  void note(int id, bool odd, const unsigned char* field, std::int32_t at) {
    if (foundCount == kMostEntries) {
      if (id >= 0) cutShort[id] = true;
      if (odd) oddCutShort = true;
      return;
    }
    Found& kept = found[foundCount++];
    kept.id = id;
    kept.odd = odd;
    kept.offset = at;
    decodeWordEntry(field, kept.entry);
    if (id >= 0) ++entryCount[id];
  }

  // An entry of the index, in file order: kept when it holds a piece or may stand framed.
  void meet(const unsigned char* field, std::int32_t at) {
    const int wordLength = wordFieldLength(field);
    const int id = pieces.find(field, wordLength, fieldKey(field));
    const bool odd =
        wordLength == 0 || std::memchr(field, ' ', static_cast<std::size_t>(wordLength)) != nullptr;
    if (id >= 0 || odd) note(id, odd, field, at);
  }

  // Where the `wordLength` bytes of `word` end in the text, taken on its character
  // boundaries from `from` on, the first place there; -1 when they are not there.
  int placeAfter(int from, const char* word, int wordLength) const {
    for (int at = from; at + wordLength <= length; ++at) {
      if (boundary[at] && boundary[at + wordLength] &&
          std::memcmp(text + at, word, static_cast<std::size_t>(wordLength)) == 0) {
        return at + wordLength;
      }
    }
    return -1;
  }

  bool knows(int id) const { return entryCount[id] != 0 || cutShort[id]; }
};

} // namespace WordIndexParts

// The state of the index's passes, kept with the open files.
struct WordIndexState {
  ScanBuffer buffer;                        // the reads of every pass
  WordIndexParts::KeyFilter filter;         // the keys of the pass under way
  WordIndexParts::WordTable candidateWords;                 // the words of one lookup
  bool candidateSeen[WordIndexParts::WordTable::kCapacity]; // found in that lookup, by id
  WordIndexParts::LineRecord lineRecord; // the last typed line's pass, for its turn
};
