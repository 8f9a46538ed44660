#include "memory_tool/memory_check.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "learning/record_formats.h"
#include "learning/record_scan.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/record_text.h"
#include "memory_tool/text_output.h"

namespace {

constexpr int kSeenBitsLog = 25;          // 4 MiB of bits, one per bucket
constexpr int kSuspectBitsLog = 22;       // 512 KiB: buckets hit twice
constexpr int kCandidateSlots = 1 << 16;  // 2 MiB of candidate words
static_assert(kCandidateLimit <= kCandidateSlots / 4 * 3);
// The classes of candidates go by the hash's upper 32 bits: a class is split until its
// modulus reaches 2^32 (its words then share all 32), so a search splits at most 32 times
// in a row, each split leaving one class more waiting.
constexpr int kSplitBits = 32;
constexpr std::uint64_t kSplitModulusLimit = std::uint64_t{1} << kSplitBits;
constexpr int kMaxWaitingClasses = kSplitBits + 1;

std::uint64_t seenBits[(1u << kSeenBitsLog) / 64];
std::uint64_t suspectBits[(1u << kSuspectBitsLog) / 64];

// A word is hashed in chunks of 8 bytes, each with a factor of its own: enough chunks for
// the longest word, and none that only a longer word would fill.
constexpr int kChunkSize = 8;
constexpr std::uint64_t kChunkFactors[] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                                           0x165667B19E3779F9ull};
constexpr int kKeySize = kChunkSize * static_cast<int>(std::size(kChunkFactors));
static_assert(kKeySize >= kWordFieldSize && kKeySize - kChunkSize < kMaxWordLength);
// The word field leads an entry's bytes, the slots follow it.
static_assert(kSentenceNumbersOffset == kWordFieldSize);

// The word of an entry as talk compares it (wordFieldLength bytes), zeros after it.
struct WordKey {
  unsigned char bytes[kKeySize]; // the word
  int length; // its bytes
  std::uint64_t hash; // of bytes, for the buckets and the classes
};

// A word of the class being compared, kept where its hash places it.
struct Candidate {
  std::int64_t record; // 0: an empty slot
  unsigned char bytes[kKeySize]; // its word, as a WordKey holds it
};
Candidate candidates[kCandidateSlots];
bool candidatesEmpty = true; // static storage starts as zeros

void emptyCandidates() {
  if (candidatesEmpty) return;
  for (Candidate& candidate : candidates) candidate.record = 0;
  candidatesEmpty = true;
}

bool testBit(const std::uint64_t* bits, std::uint64_t index) {
  return (bits[index >> 6] >> (index & 63) & 1) != 0;
}
void setBit(std::uint64_t* bits, std::uint64_t index) {
  bits[index >> 6] |= std::uint64_t{1} << (index & 63);
}

std::uint64_t mix(std::uint64_t value) {
  value ^= value >> 31;
  value *= 0x7fb5d329728ea185ull;
  value ^= value >> 27;
  value *= 0x81dadef4bc2dd44dull;
  value ^= value >> 33;
  return value;
}

std::uint64_t hashOfKey(const unsigned char bytes[kKeySize]) {
  std::uint64_t sum = 0;
  for (int i = 0; i < static_cast<int>(std::size(kChunkFactors)); ++i) {
    std::uint64_t chunk;
    std::memcpy(&chunk, bytes + kChunkSize * i, sizeof chunk);
    sum += chunk * kChunkFactors[i];
  }
  return mix(sum);
}

// The key of the word field at the start of an entry's bytes.
void makeKey(const unsigned char* entry, WordKey& key) {
  key.length = wordFieldLength(entry);
  std::memcpy(key.bytes, entry, kWordFieldSize);
  for (int i = key.length; i < kKeySize; ++i) key.bytes[i] = 0;
  key.hash = hashOfKey(key.bytes);
}

std::uint64_t bucketOf(const WordKey& key) { return key.hash >> (64 - kSeenBitsLog); }
std::uint64_t suspectOf(std::uint64_t bucket) { return bucket & ((1u << kSuspectBitsLog) - 1); }

class Findings {
public:
  explicit Findings(TextOutput& out) : out_(out) {}
  int count() const { return count_; }

  // "FILE record N: " — the caller ends the line with end().
  TextOutput& begin(const char* file, std::int64_t record) {
    ++count_;
    TextOutput& out = out_;
    out.put(file);
    out.put(" record ");
    out.putNumber(record);
    out.put(": ");
    return out;
  }
  void line(const char* file, std::int64_t record, const char* text) {
    begin(file, record).put(text);
    end();
  }
  void end() { out_.put('\n'); }

private:
  TextOutput& out_; // where they are written
  int count_ = 0; // findings written
};

bool zeroAfter(const unsigned char* bytes, int from, int size) {
  for (int i = from; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

void reportInvalidText(Findings& findings, MemoryTool& tool, const char* file,
                       std::int64_t record, const char* what, const unsigned char* bytes,
                       int length) {
  const int offset = invalidTextOffset(bytes, length, tool.forms);
  if (offset < 0) return;
  TextOutput& out = findings.begin(file, record);
  out.put(what);
  out.put(" is not valid Shift-JIS at byte ");
  out.putNumber(offset + 1);
  out.put(" (");
  out.putEscapedByte(bytes[offset]);
  out.put(")");
  findings.end();
}

void reportTornTail(Findings& findings, const char* file, std::int64_t records, std::int32_t size,
                    int recordSize) {
  const int tail = static_cast<int>(size % recordSize);
  if (tail == 0 || size / recordSize != records) return;
  TextOutput& out = findings.begin(file, records + 1);
  out.put("incomplete, ");
  out.putNumber(tail);
  out.put(" of ");
  out.putNumber(recordSize);
  out.put(" bytes (cut at the next start of talk)");
  findings.end();
}

// The sentences' count, or -1 when a read failed.
std::int64_t checkSentences(MemoryTool& tool, const PairForReading& pair, Findings& findings) {
  RecordScan scan(tool.fileSystem, pair.sentenceFile, kSentenceRecordSize, toolScanBuffer());
  std::int64_t number = 0;
  while (const unsigned char* record = scan.next()) {
    ++number;
    if (number == kMaxSentences + 1) {
      findings.line(kSentenceFileName, number, "past the 40000 sentences that talk reads");
    }
    const int length = sentenceTextLength(record);
    if (length == 0) findings.line(kSentenceFileName, number, "empty sentence (it matches every line)");
    reportInvalidText(findings, tool, kSentenceFileName, number, "the sentence", record, length);
    if (!zeroAfter(record, length, kSentenceRecordSize)) {
      findings.line(kSentenceFileName, number, "non-zero bytes after the end of the sentence");
    }
  }
  reportTornTail(findings, kSentenceFileName, number, pair.sentenceSize, kSentenceRecordSize);
  return scan.failed() ? -1 : number;
}

// A link past the last sentence (invariant 3), then how the slots break invariant 4.
void checkSlots(Findings& findings, std::int64_t record, const WordEntry& entry,
                const SlotFaults& faults, std::int64_t sentences) {
  const std::uint16_t* numbers = entry.sentenceNumbers;
  unsigned largest = 0;
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    largest = numbers[slot] > largest ? numbers[slot] : largest;
  }
  if (largest > sentences) {
    int past = 0;
    while (numbers[past] <= sentences) ++past;
    TextOutput& out = findings.begin(kIndexFileName, record);
    out.put("slot ");
    out.putNumber(past + 1);
    out.put(" holds sentence ");
    out.putNumber(numbers[past]);
    out.put(", past the last sentence (");
    out.putNumber(sentences);
    out.put(")");
    findings.end();
  }
  if (faults.usedAfterEmpty >= 0) {
    TextOutput& out = findings.begin(kIndexFileName, record);
    out.put("slot ");
    out.putNumber(sentenceCount(entry) + 1);
    out.put(" is empty but slot ");
    out.putNumber(faults.usedAfterEmpty + 1);
    out.put(" is not");
    findings.end();
  }
  if (faults.twiceLater >= 0) {
    TextOutput& out = findings.begin(kIndexFileName, record);
    out.put("sentence ");
    out.putNumber(numbers[faults.twiceEarlier]);
    out.put(" twice (slots ");
    out.putNumber(faults.twiceEarlier + 1);
    out.put(" and ");
    out.putNumber(faults.twiceLater + 1);
    out.put(")");
    findings.end();
  }
}

// Every finding of one entry but a repeated word, in the order they are reported.
void reportEntry(MemoryTool& tool, Findings& findings, std::int64_t record,
                 const unsigned char* bytes, const WordKey& key, std::int64_t sentences) {
  if (key.length == 0) findings.line(kIndexFileName, record, "empty word");
  if (!zeroAfter(bytes, key.length, kWordFieldSize)) {
    findings.line(kIndexFileName, record,
                  key.length == kMaxWordLength ? "the word field has no NUL"
                                               : "non-zero bytes after the end of the word");
  }
  reportInvalidText(findings, tool, kIndexFileName, record, "the word", key.bytes, key.length);
  WordEntry entry;
  decodeWordEntry(bytes, entry);
  const SlotFaults faults = slotFaults(entry);
  checkSlots(findings, record, entry, faults, sentences);
  if (faults.reservedNotZero) findings.line(kIndexFileName, record, "reserved bytes are not zero");
}

struct IndexPass {
  std::int64_t records = 0; // MATRIX.DAT records read
  std::int64_t collisions = 0;      // words whose bucket was hit before
  std::int64_t lastCollision = 0;   // the record of the last of them
  bool failed = false;              // a read failed
};

// The buckets of the last few words, marked in the bitmap together: the bitmap is far
// larger than the caches, and in a loop of nothing else the processor reads the bits of
// many words at once rather than one after the other.
class BucketBatch {
public:
  explicit BucketBatch(IndexPass& pass) : pass_(pass) {}

  void add(std::uint64_t bucket, std::int64_t record) {
    buckets_[count_] = bucket;
    records_[count_] = record;
    if (++count_ == kSize) mark();
  }

  void mark() {
    for (int i = 0; i < count_; ++i) {
      const std::uint64_t bucket = buckets_[i];
      if (testBit(seenBits, bucket)) {
        ++pass_.collisions;
        pass_.lastCollision = records_[i];
        setBit(suspectBits, suspectOf(bucket));
      }
      setBit(seenBits, bucket);
    }
    count_ = 0;
  }

private:
  static constexpr int kSize = 64;
  IndexPass& pass_; // whose collisions it counts
  std::uint64_t buckets_[kSize]; // the buckets not yet marked
  std::int64_t records_[kSize]; // the record of each
  int count_ = 0; // entries of buckets_ and records_
};

// Every finding of the entries but a repeated word, in record order, and each word's
// bucket in the bitmap.
IndexPass checkEntries(MemoryTool& tool, const PairForReading& pair, std::int64_t sentences,
                       Findings& findings) {
  // Static storage starts as zeros: only a second check in one process clears it.
  static bool used = false;
  if (used) {
    for (std::uint64_t& bits : seenBits) bits = 0;
    for (std::uint64_t& bits : suspectBits) bits = 0;
  }
  used = true;
  IndexPass pass;
  BucketBatch batch(pass);
  RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
  while (const unsigned char* bytes = scan.next()) {
    const std::int64_t record = ++pass.records;
    WordKey key;
    makeKey(bytes, key);
    if (key.length != 0) batch.add(bucketOf(key), record);
    reportEntry(tool, findings, record, bytes, key, sentences);
  }
  batch.mark();
  pass.failed = scan.failed();
  reportTornTail(findings, kIndexFileName, pass.records, pair.indexSize, kWordEntrySize);
  return pass;
}

// One class of candidates: those whose hash leaves `residue` modulo `modulus`. Findings
// at records up to `printedUpTo` were written by the pass this one was split from.
struct CandidateClass {
  std::uint64_t modulus; // the classes the candidates were split into
  std::uint64_t residue; // this class's remainder
  std::int64_t printedUpTo; // the last record already reported
};

// The candidate of `key` in the table: its slot, or the empty slot where it belongs. The
// words are compared byte for byte: different words may share any bits of their hashes.
Candidate& candidateSlot(const WordKey& key) {
  std::uint64_t slot = key.hash & (kCandidateSlots - 1);
  while (candidates[slot].record != 0 &&
         std::memcmp(candidates[slot].bytes, key.bytes, kKeySize) != 0) {
    slot = (slot + 1) & (kCandidateSlots - 1);
  }
  return candidates[slot];
}

struct ClassPass {
  std::int64_t overflow = 0; // the record at which the table was full; 0 when all fitted
  bool failed = false;       // a read failed
};

// The words of one class compared exactly, each repetition reported at its record.
ClassPass findDuplicates(MemoryTool& tool, const PairForReading& pair, const IndexPass& first,
                         const CandidateClass& work, int limit, Findings& findings) {
  emptyCandidates();
  int stored = 0;
  ClassPass pass;
  RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
  // No word after the last collision shares a bucket with an earlier one.
  for (std::int64_t record = 1; record <= first.lastCollision; ++record) {
    const unsigned char* bytes = scan.next();
    if (bytes == nullptr) {
      pass.failed = scan.failed();
      break;
    }
    WordKey key;
    makeKey(bytes, key);
    if (key.length == 0 || !testBit(suspectBits, suspectOf(bucketOf(key)))) continue;
    if ((key.hash >> (64 - kSplitBits)) % work.modulus != work.residue) continue;
    Candidate& candidate = candidateSlot(key);
    if (candidate.record != 0) {
      if (record > work.printedUpTo) {
        TextOutput& out = findings.begin(kIndexFileName, record);
        out.put("the word of record ");
        out.putNumber(candidate.record);
        out.put(" again");
        findings.end();
      }
      continue;
    }
    if (stored == limit) {
      pass.overflow = record;
      break;
    }
    ++stored;
    candidatesEmpty = false;
    candidate.record = record;
    std::memcpy(candidate.bytes, key.bytes, kKeySize);
  }
  return pass;
}

// Repeated words: each class of candidates is compared on its own; one that does not fit
// the table is split in two by the next bit of the hash. 0, or -1 after the message.
int findRepeatedWords(MemoryTool& tool, const PairForReading& pair, const IndexPass& first,
                      int limit, Findings& findings) {
  const std::uint64_t classes =
      first.collisions == 0 ? 0 : 1 + static_cast<std::uint64_t>(first.collisions) * 3 / kCandidateLimit;
  for (std::uint64_t residue = 0; residue < classes; ++residue) {
    CandidateClass work[kMaxWaitingClasses];
    int pending = 0;
    work[pending++] = {classes, residue, 0};
    while (pending > 0) {
      const CandidateClass current = work[--pending];
      const ClassPass pass = findDuplicates(tool, pair, first, current, limit, findings);
      if (pass.failed) {
        reportFileFailure(tool, "read", kIndexFileName);
        return -1;
      }
      if (pass.overflow == 0) continue;
      if (current.modulus >= kSplitModulusLimit) {
        reportError(tool, "too many different words of MATRIX.DAT share their hashes to be compared");
        return -1;
      }
      const std::int64_t printed =
          pass.overflow - 1 > current.printedUpTo ? pass.overflow - 1 : current.printedUpTo;
      work[pending++] = {current.modulus * 2, current.residue + current.modulus, printed};
      work[pending++] = {current.modulus * 2, current.residue, printed};
    }
  }
  return 0;
}

// Every finding of the pair, in the order of the files. 0, or -1 after the message.
int checkPair(MemoryTool& tool, const PairForReading& pair, int limit, Findings& findings) {
  const std::int64_t sentences = checkSentences(tool, pair, findings);
  if (sentences < 0) {
    reportFileFailure(tool, "read", kSentenceFileName);
    return -1;
  }
  const IndexPass first = checkEntries(tool, pair, sentences, findings);
  if (first.failed) {
    reportFileFailure(tool, "read", kIndexFileName);
    return -1;
  }
  return findRepeatedWords(tool, pair, first, limit, findings);
}

} // namespace

std::uint64_t wordHash(const unsigned char* word, int length) {
  unsigned char bytes[kKeySize] = {};
  const int kept = length < 0 ? 0 : length < kMaxWordLength ? length : kMaxWordLength;
  std::memcpy(bytes, word, static_cast<std::size_t>(kept));
  return hashOfKey(bytes);
}

std::int64_t writeFindings(MemoryTool& tool, TextOutput& out, int candidateLimit) {
  const int limit = candidateLimit < 1 || candidateLimit > kCandidateLimit ? kCandidateLimit : candidateLimit;
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return -1;
  Findings findings(out);
  const int checked = checkPair(tool, pair, limit, findings);
  closePair(tool, pair);
  if (checked != 0) return -1;
  if (!out.flush()) {
    reportError(tool, "cannot write to standard output: ", out.failure());
    return -1;
  }
  return findings.count();
}

int checkMemory(MemoryTool& tool, int candidateLimit) {
  const std::int64_t found = writeFindings(tool, tool.out, candidateLimit);
  return found < 0 ? kStatusError : found == 0 ? kStatusSuccess : kStatusFound;
}
