#include "learning/word_index.h"

#include <cstring>

#include "learning/learning_files.h"
#include "learning/record_io.h"
#include "learning/record_scan.h"
#include "learning/word_index_state.h"
#include "platform/file_system.h"
#include "text/sjis_character.h"
#include "text/sjis_text.h"

namespace {

using namespace WordIndexParts;

static_assert(WordTable::kCapacity == kMostLinePieces && WordTable::kCapacity >= kMostTextSpans);

} // namespace

bool WordIndexParts::LineRecord::isFor(const LearningFiles& other) const {
  return holds && files == &other && fileSystem == other.fileSystem &&
         indexFile == other.indexFile;
}

namespace {

// A space, up to 68 bytes of sentence, a space, the NUL.
constexpr int kFramedSentenceSize = 1 + kSentenceRecordSize + 1 + 1;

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

// The one pass of the index that every lookup makes: the entries whose key passes the
// filter go to `examine(field, offset)` on their bytes in the buffer, the others cost one
// test. examine gives 1 to go on, 0 to end the pass, -1 to fail it. 0, or -1 when examine
// failed or a read did.
template <typename Examine>
int passOverIndex(LearningFiles& files, Examine examine) {
  RecordScan scan(*files.fileSystem, files.indexFile, kWordEntrySize, files.index.buffer);
  const KeyFilter& filter = files.index.filter;
  const auto passes = [&filter](const unsigned char* field) {
    return filter.passes(fieldKey(field));
  };
  while (const unsigned char* field = scan.nextWhere(passes)) {
    const int going = examine(field, scan.offset());
    if (going <= 0) return going;
  }
  return scan.failed() ? -1 : 0;
}

// The words of `table` looked up, and, when `sentenceNumber` is not 0, the sentence
// linked to every entry that stands framed in it (each rewritten in its place as the
// pass meets it). Each word's first entry, as linked, goes to keep(id, entry) once. Ends
// once every word is found when nothing is linked.
template <typename Keep>
int lookUpWords(LearningFiles& files, const WordTable& table, std::uint16_t sentenceNumber,
                const FramedSentence& framed, bool seen[], Keep keep) {
  int pending = table.distinct();
  for (int id = 0; id < pending; ++id) seen[id] = false;
  if (sentenceNumber == 0 && pending == 0) return 0;
  return passOverIndex(files, [&](const unsigned char* field, std::int32_t at) {
    const int wordLength = wordFieldLength(field);
    WordEntry entry;
    bool decoded = false;
    if (sentenceNumber != 0 && framed.holdsFramed(field, wordLength)) {
      decodeWordEntry(field, entry);
      decoded = true;
      // The whole entry in one write, in its own place; the pass goes on with the next.
      if (addSentenceNumber(entry, sentenceNumber) &&
          writeWordEntry(*files.fileSystem, files.indexFile, at, entry) < 0) {
        return -1;
      }
    }
    const int id = table.find(field, wordLength, fieldKey(field));
    if (id >= 0 && !seen[id]) {
      if (!decoded) decodeWordEntry(field, entry);
      seen[id] = true;
      keep(id, entry);
      --pending;
    }
    return sentenceNumber == 0 && pending == 0 ? 0 : 1;
  });
}


// The keys of the words with a space that a typed line may frame once it is segmented
// and normalized: its words are then pieces of it, in the order they stand in it, each
// after one space (the first perhaps too). So these are the first four bytes of every run
// of pieces in that order joined by single spaces, after a leading space or not, that hold
// a space; runs without one there have the keys of the pieces themselves.
class SpacedKeys {
public:
  SpacedKeys(const char* text, const int bounds[], int boundCount, KeyFilter& keys)
      : text_(text), bounds_(bounds), boundCount_(boundCount), keys_(keys) {}

  void addAll() {
    unsigned char bytes[kKeyBytes] = {' '};
    wordsFrom(bytes, 1, 0);
    for (int k = 0; k + 1 < boundCount_; ++k) word(bytes, 0, k);
  }

private:
  void add(const unsigned char* bytes, int count) {
    keys_.add(textKey(reinterpret_cast<const char*>(bytes), count));
  }
  // After `count` bytes that end in a space: a word from any boundary from index `from` on.
  void wordsFrom(unsigned char* bytes, int count, int from) {
    for (int k = from; k + 1 < boundCount_; ++k) word(bytes, count, k);
  }
  // A word from boundary k, a character at a time: after each, the run ends, or a space
  // and the next word follow.
  void word(unsigned char* bytes, int count, int k) {
    const bool spaced = std::memchr(bytes, ' ', static_cast<std::size_t>(count)) != nullptr;
    for (int e = k + 1; e < boundCount_; ++e) {
      for (int at = bounds_[e - 1]; at < bounds_[e] && count < kKeyBytes; ++at) {
        bytes[count++] = static_cast<unsigned char>(text_[at]);
      }
      if (count == kKeyBytes) {
        if (spaced) add(bytes, count);
        return;
      }
      if (spaced) add(bytes, count);
      bytes[count] = ' ';
      if (count + 1 == kKeyBytes) {
        add(bytes, kKeyBytes);
      } else {
        wordsFrom(bytes, count + 1, e);
      }
    }
  }

  const char* text_; // the typed line
  const int* bounds_; // the character boundaries of the text, 0 and its length included
  int boundCount_; // entries of bounds_
  KeyFilter& keys_; // where the keys go
};

// The one pass over the index for a typed line: every piece of it on character
// boundaries, of 1 to 21 bytes, with its entries, the empty word and the words with a
// space that may stand framed in the line once it is segmented and normalized.
int recordLine(LearningFiles& files, const char* line, int length) {
  WordIndexState& index = files.index;
  LineRecord& record = index.lineRecord;
  record.holds = false;
  record.files = &files;
  record.fileSystem = files.fileSystem;
  record.indexFile = files.indexFile;
  record.length = length;
  std::memcpy(record.text, line, static_cast<std::size_t>(length));
  record.text[length] = '\0';
  record.foundCount = 0;
  record.oddCutShort = false;
  index.filter.clear();
  record.pieces.clear();
  int bounds[kSentenceRecordSize + 1] = {0};
  int boundCount = 1;
  for (int at = 0; at < length;) {
    bounds[boundCount++] = at += SjisText::characterLength(record.text, at, length);
  }
  for (int at = 0; at <= length; ++at) record.boundary[at] = false;
  for (int k = 0; k < boundCount; ++k) record.boundary[bounds[k]] = true;
  for (int first = 0; first < boundCount; ++first) {
    for (int last = first + 1; last < boundCount && bounds[last] - bounds[first] <= kMaxWordLength;
         ++last) {
      record.pieces.add(record.text + bounds[first], bounds[last] - bounds[first]);
    }
  }
  record.pieces.finish(index.filter);
  index.filter.add(0); // the empty word
  SpacedKeys(record.text, bounds, boundCount, index.filter).addAll();
  for (int id = 0; id < record.pieces.distinct(); ++id) {
    record.entryCount[id] = 0;
    record.cutShort[id] = false;
  }
  const int passed = passOverIndex(files, [&](const unsigned char* field, std::int32_t at) {
    record.meet(field, at);
    return 1;
  });
  record.holds = passed == 0;
  return passed;
}

constexpr int kRecordCannotTell = -2;

// The turn's lookup from the record: kRecordCannotTell when the record cannot answer it
// all (nothing done then), else the lookup's own result.
int lookUpFromRecord(LearningFiles& files, const char* const words[], int count,
                     std::uint16_t sentenceNumber, const char* sentence, CandidateEntries& found) {
  LineRecord& record = files.index.lineRecord;
  const FramedSentence framed(sentence);
  if (record.oddCutShort) return kRecordCannotTell;
  // The words of the line, as the spaces frame it, are pieces of the typed line in the
  // order they stand there, after single spaces (one before the first, perhaps), and all
  // their entries were recorded: then so is every entry the line links (SpacedKeys).
  bool linked[WordTable::kCapacity] = {};
  int typedAt = 0;
  for (int s = 0; s + 1 < framed.spaceCount; ++s) {
    const int start = framed.spaces[s] + 1;
    const int wordLength = framed.spaces[s + 1] - start;
    if (wordLength == 0) {
      if (s != 0) return kRecordCannotTell;
      continue;
    }
    typedAt = record.placeAfter(typedAt, framed.bytes + start, wordLength);
    if (typedAt < 0) return kRecordCannotTell;
    if (wordLength > kMaxWordLength) continue; // no field holds it
    const int id = record.pieces.findText(framed.bytes + start, wordLength);
    if (id < 0 || record.cutShort[id]) return kRecordCannotTell;
    linked[id] = true;
  }
  int ids[kMaxCandidates];
  for (int i = 0; i < count; ++i) {
    const int wordLength = SjisText::length(words[i], kWordFieldSize);
    ids[i] = record.pieces.findText(words[i], wordLength); // -1 for one too long
    if (wordLength < kWordFieldSize && (ids[i] < 0 || record.cutShort[ids[i]])) {
      return kRecordCannotTell;
    }
  }
  int result = 0;
  if (sentenceNumber != 0) {
    for (int k = 0; k < record.foundCount; ++k) {
      LineRecord::Found& kept = record.found[k];
      const bool framedHere =
          !kept.odd ? linked[kept.id]
                    : framed.holdsFramed(reinterpret_cast<const unsigned char*>(kept.entry.word),
                                            wordLength(kept.entry));
      // In file order, as the pass would have rewritten them.
      if (framedHere && addSentenceNumber(kept.entry, sentenceNumber) &&
          writeWordEntry(*files.fileSystem, files.indexFile, kept.offset, kept.entry) < 0) {
        result = -1;
        break;
      }
    }
  }
  for (int i = 0; i < count && result == 0; ++i) {
    found.known[i] = 0;
    if (ids[i] < 0 || !record.knows(ids[i])) continue;
    for (int k = 0; k < record.foundCount; ++k) {
      if (record.found[k].id != ids[i]) continue;
      found.known[i] = 1;
      found.entries[i] = record.found[k].entry;
      break;
    }
  }
  return result;
}

} // namespace

int lookUpCandidates(LearningFiles& files, const char* const words[], int count,
                     std::uint16_t sentenceNumber, const char* sentence, CandidateEntries& found) {
  WordIndexState& index = files.index;
  if (count > kMaxCandidates) count = kMaxCandidates;
  // What this pass links is not in the record of a line.
  if (sentenceNumber != 0) index.lineRecord.holds = false;
  index.filter.clear();
  index.candidateWords.clear();
  int added[kMaxCandidates];
  for (int i = 0; i < count; ++i) {
    found.known[i] = 0;
    added[i] = index.candidateWords.add(words[i], SjisText::length(words[i], kWordFieldSize));
  }
  index.candidateWords.finish(index.filter);
  const FramedSentence framed(sentence);
  if (sentenceNumber != 0) framed.addKeys(index.filter);
  WordEntry firsts[kMaxCandidates];
  const int passed = lookUpWords(files, index.candidateWords, sentenceNumber, framed,
                                 index.candidateSeen,
                                 [&](int id, const WordEntry& entry) { firsts[id] = entry; });
  if (passed < 0) return -1;
  for (int i = 0; i < count; ++i) {
    const int id = index.candidateWords.idOf(added[i]);
    if (id < 0 || !index.candidateSeen[id]) continue;
    found.known[i] = 1;
    found.entries[i] = firsts[id];
  }
  return 0;
}

int lookUpLineCandidates(LearningFiles& files, const char* const words[], int count,
                         std::uint16_t sentenceNumber, const char* line, CandidateEntries& found) {
  WordIndexState& index = files.index;
  if (count > kMaxCandidates) count = kMaxCandidates;
  if (index.lineRecord.isFor(files)) {
    const int answered = lookUpFromRecord(files, words, count, sentenceNumber, line, found);
    index.lineRecord.holds = false; // used once: the turn writes to the index from here on
    if (answered != kRecordCannotTell) return answered;
  }
  return lookUpCandidates(files, words, count, sentenceNumber, line, found);
}

int findKnownWords(LearningFiles& files, const char* text, const TextSpan spans[], int count,
                   std::uint8_t known[]) {
  WordIndexState& index = files.index;
  if (count > kMostTextSpans) count = kMostTextSpans;
  const int length = SjisText::length(text, kSentenceRecordSize);
  // A second question about the same line is answered from the first pass.
  if (!index.lineRecord.isFor(files, text, length) && recordLine(files, text, length) < 0) {
    return -1;
  }
  const WordTable& pieces = index.lineRecord.pieces;
  // Pieces the record does not hold (a span off the line's characters) get a pass of
  // their own.
  index.filter.clear();
  index.candidateWords.clear();
  int added[kMostTextSpans];
  for (int i = 0; i < count; ++i) {
    const TextSpan& span = spans[i];
    const int id = pieces.findText(text + span.start, span.length);
    known[i] = id >= 0 && index.lineRecord.knows(id) ? 1 : 0;
    added[i] = id < 0 ? index.candidateWords.add(text + span.start, span.length) : -1;
  }
  index.candidateWords.finish(index.filter);
  if (index.candidateWords.distinct() == 0) return 0;
  const FramedSentence nothing("");
  if (lookUpWords(files, index.candidateWords, 0, nothing, index.candidateSeen,
                  [](int, const WordEntry&) {}) < 0) {
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    if (added[i] >= 0 && index.candidateSeen[index.candidateWords.idOf(added[i])]) known[i] = 1;
  }
  return 0;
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
  WordIndexState& index = files.index;
  const WordEntry entry = makeWordEntry(word, sentenceNumber);
  const bool recorded = index.lineRecord.isFor(files);
  index.lineRecord.holds = false;
  std::int32_t at = 0;
  if (appendWordEntry(*files.fileSystem, files.indexFile, entry, &at) < 0) return -1;
  // An answer to her question is a line whose pass is recorded: the entry goes into that
  // record as the pass would have met it, at the end of the index, where the pass ended.
  if (recorded) {
    unsigned char bytes[kWordEntrySize];
    encodeWordEntry(entry, bytes);
    index.lineRecord.meet(bytes, at);
    index.lineRecord.holds = true;
  }
  return 0;
}

int frameWithSpaces(char* framed, const char* text, int length) {
  framed[0] = ' ';
  for (int i = 0; i < length; ++i) framed[1 + i] = text[i];
  framed[1 + length] = ' ';
  framed[2 + length] = '\0';
  return length + 2;
}
