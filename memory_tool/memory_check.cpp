#include "memory_tool/memory_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "learning/record_io.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/printable_text.h"
#include "memory_tool/record_text.h"
#include "memory_tool/text_output.h"
#include "platform/file_system.h"

namespace {

// Up to a million entries, 32 bits of each word's hash are gathered in one pass, in 256
// groups by 8 other bits (each group written in order, so that gathering never waits on
// memory); only the few words whose 40 bits meet those of another word are then found
// again and compared. A larger index, or one whose groups overflow, is searched with a
// bitmap of hashes and a second pass.
constexpr int kGroupBits = 8;
constexpr int kGroups = 1 << kGroupBits;
constexpr int kGroupCapacity = 4608;      // a million words come to about 4100 in the largest
constexpr int kCheckpointEvery = 64;      // a group's every 64th word has its record kept
constexpr std::int64_t kGatheredRecords = 1 << 20;

constexpr int kSeenBitsLog = 25;                   // 4 MiB of bits, one per bucket
constexpr int kSuspectBitsLog = 22;                // 512 KiB: buckets hit twice
constexpr int kCandidateSlots = 1 << 16;           // 2.5 MiB of candidate words
static_assert(kCandidateLimit <= kCandidateSlots / 4 * 3);
constexpr int kMaxSplits = 64;

// The gathered hashes and the bitmaps are never needed at once: one table holds either.
constexpr std::size_t kGatheredWords = std::size_t{kGroups} * kGroupCapacity / 2;
constexpr std::size_t kSeenWords = (std::size_t{1} << kSeenBitsLog) / 64;
constexpr std::size_t kSuspectWords = (std::size_t{1} << kSuspectBitsLog) / 64;
constexpr std::size_t kSharedWords =
    kGatheredWords > kSeenWords + kSuspectWords ? kGatheredWords : kSeenWords + kSuspectWords;
alignas(1 << 21) std::uint64_t sharedTable[kSharedWords]; // 4.5 MiB, on large-page bounds
std::uint64_t* const seenBits = sharedTable;
std::uint64_t* const suspectBits = sharedTable + kSeenWords;
std::uint32_t* const gathered = reinterpret_cast<std::uint32_t*>(sharedTable);

struct Candidate {
  std::uint64_t hash;
  std::int64_t record; // 0: an empty slot
  std::uint64_t words[3];
};
Candidate candidates[kCandidateSlots];

bool testBit(const std::uint64_t* bits, std::uint64_t index) {
  return (bits[index >> 6] >> (index & 63) & 1) != 0;
}
void setBit(std::uint64_t* bits, std::uint64_t index) {
  bits[index >> 6] |= std::uint64_t{1} << (index & 63);
}

// The word of an entry as talk compares it, zero-filled to 24 bytes, and its hash.
struct WordKey {
  std::uint64_t words[3];
  int length;
  std::uint64_t hash;
  std::uint64_t after; // the bits of the word field's bytes after the word: zero when sound
};

// Eight bytes as a little-endian number (one load on the usual machines).
std::uint64_t load64(const unsigned char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  value = __builtin_bswap64(value);
#endif
  return value;
}

std::uint64_t mix(std::uint64_t value) {
  value ^= value >> 31;
  value *= 0x7fb5d329728ea185ull;
  value ^= value >> 27;
  value *= 0x81dadef4bc2dd44dull;
  value ^= value >> 33;
  return value;
}

// The bytes of `value` below `count` (0 to 8), the others zero.
std::uint64_t lowBytes(std::uint64_t value, int count) {
  if (count <= 0) return 0;
  if (count >= 8) return value;
  return value & ((std::uint64_t{1} << (8 * count)) - 1);
}

#if !defined(__SSE2__)
// The number of bytes before the first zero byte of `value`, 8 when there is none.
int bytesBeforeZero(std::uint64_t value) {
  const std::uint64_t zeros = (value - 0x0101010101010101ull) & ~value & 0x8080808080808080ull;
  return zeros == 0 ? 8 : __builtin_ctzll(zeros) / 8;
}
#endif

// Bytes of 0xFF then bytes of zero: the 24 bytes from kPrefixBytes + 24 - n keep the
// first n bytes of 24.
alignas(64) constexpr unsigned char kPrefixBytes[48] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The word of an entry's bytes, its length the one wordLength gives (up to the NUL, at
// most 21 bytes), found 8 bytes at a time and without a branch: a million entries are
// hashed. The three words cover the word field (22 bytes) and the first slot, which the
// length always masks off.
inline __attribute__((always_inline)) void makeKey(const unsigned char* entry, WordKey& key) {
  const std::uint64_t raw[3] = {load64(entry), load64(entry + 8), load64(entry + 16)};
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entry));
  const __m128i rest = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(entry + 16));
  const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, zero))) |
                         (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(rest, zero))) & 0xFF) << 16 |
                         1u << kMaxWordLength;
  key.length = __builtin_ctz(zeros);
#else
  int length = bytesBeforeZero(raw[0]);
  if (length == 8) length += bytesBeforeZero(raw[1]);
  if (length == 16) length += bytesBeforeZero(raw[2]);
  key.length = length < kMaxWordLength ? length : kMaxWordLength;
#endif
  const unsigned char* keep = kPrefixBytes + 24 - key.length;
  std::uint64_t after = 0;
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t mask = load64(keep + 8 * i);
    key.words[i] = raw[i] & mask;
    after |= (i < 2 ? raw[i] : lowBytes(raw[i], kWordFieldSize - 16)) & ~mask;
  }
  key.after = after;
  key.hash = mix(key.words[0] * 0x9E3779B97F4A7C15ull + key.words[1] * 0xC2B2AE3D27D4EB4Full +
                 key.words[2] * 0x165667B19E3779F9ull);
}

std::uint64_t bucketOf(const WordKey& key) { return key.hash >> (64 - kSeenBitsLog); }
std::uint64_t suspectOf(std::uint64_t bucket) { return bucket & ((1u << kSuspectBitsLog) - 1); }

class Findings {
public:
  explicit Findings(MemoryTool& tool) : tool_(tool) {}
  int count() const { return count_; }

  // "FILE record N: " — the caller ends the line with end().
  TextOutput& begin(const char* file, std::int64_t record) {
    ++count_;
    TextOutput& out = tool_.out;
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
  void end() { tool_.out.put('\n'); }

private:
  MemoryTool& tool_;
  int count_ = 0;
};

// Eight bytes at a time where they fit: a sentence's padding is most of its record.
bool zeroAfter(const unsigned char* bytes, int from, int size) {
  std::uint64_t any = 0;
  int i = from;
  for (; i + 8 <= size; i += 8) any |= load64(bytes + i);
  for (; i < size; ++i) any |= bytes[i];
  return any == 0;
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
    if (!isPrintableText(record, length, kSentenceRecordSize, tool.forms)) {
      reportInvalidText(findings, tool, kSentenceFileName, number, "the sentence", record, length);
    }
    if (!zeroAfter(record, length, kSentenceRecordSize)) {
      findings.line(kSentenceFileName, number, "non-zero bytes after the end of the sentence");
    }
  }
  reportTornTail(findings, kSentenceFileName, number, pair.sentenceSize, kSentenceRecordSize);
  return scan.failed() ? -1 : number;
}

void checkSlots(Findings& findings, std::int64_t record, const WordEntry& entry,
                std::int64_t sentences) {
  unsigned numbers[kSentenceSlots];
  unsigned used = 0;    // bit i: slot i holds a number
  unsigned largest = 0;
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    numbers[slot] = entry.sentenceNumbers[slot];
    used |= (numbers[slot] != 0) << slot;
    largest = numbers[slot] > largest ? numbers[slot] : largest;
  }
  const int firstEmpty = __builtin_ctz(~used);
  int twiceFirst = -1;
  int twiceSecond = -1;
  for (int slot = 1; slot < kSentenceSlots && twiceFirst < 0; ++slot) {
    for (int earlier = 0; earlier < slot; ++earlier) {
      if (numbers[slot] != 0 && numbers[earlier] == numbers[slot]) {
        twiceFirst = earlier;
        twiceSecond = slot;
        break;
      }
    }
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
  if ((used >> firstEmpty) != 0) {
    TextOutput& out = findings.begin(kIndexFileName, record);
    out.put("slot ");
    out.putNumber(firstEmpty + 1);
    out.put(" is empty but slot ");
    out.putNumber(firstEmpty + 1 + __builtin_ctz(used >> firstEmpty));
    out.put(" is not");
    findings.end();
  }
  if (twiceFirst >= 0) {
    TextOutput& out = findings.begin(kIndexFileName, record);
    out.put("sentence ");
    out.putNumber(numbers[twiceFirst]);
    out.put(" twice (slots ");
    out.putNumber(twiceFirst + 1);
    out.put(" and ");
    out.putNumber(twiceSecond + 1);
    out.put(")");
    findings.end();
  }
}


struct IndexPass {
  std::int64_t records = 0;
  std::int64_t collisions = 0;      // words whose bucket was hit before
  std::int64_t lastCollision = 0;   // the record of the last of them
  bool failed = false;              // a read failed
};

// Buckets waiting for their bit: the bitmap is far larger than the caches, so each
// bucket's bits are prefetched as its entry comes and tested a few dozen entries later,
// when they have arrived, in the same order.
constexpr int kBatchSize = 32;
constexpr int kPrefetchDistance = 48;
constexpr int kRingSize = 64; // a power of two above the distance

class BucketBatch {
public:
  explicit BucketBatch(IndexPass& pass) : pass_(pass) {}
  ~BucketBatch() { drain(); }

  void add(std::uint64_t bucket, std::int64_t record) {
    __builtin_prefetch(&seenBits[bucket >> 6], 1);
    buckets_[added_ % kRingSize] = bucket;
    records_[added_ % kRingSize] = record;
    if (++added_ - settled_ > kPrefetchDistance) settle();
  }

  void drain() {
    while (settled_ < added_) settle();
  }

private:
  void settle() {
    const std::uint64_t bucket = buckets_[settled_ % kRingSize];
    if (testBit(seenBits, bucket)) {
      ++pass_.collisions;
      pass_.lastCollision = records_[settled_ % kRingSize];
      setBit(suspectBits, suspectOf(bucket));
    }
    setBit(seenBits, bucket);
    ++settled_;
  }

  IndexPass& pass_;
  std::uint64_t buckets_[kRingSize];
  std::int64_t records_[kRingSize];
  std::uint64_t added_ = 0;
  std::uint64_t settled_ = 0;
};

// Every finding of one entry but a repeated word, in the order they are reported.
void reportEntry(MemoryTool& tool, Findings& findings, std::int64_t record,
                 const unsigned char* bytes, const WordKey& key, std::int64_t sentences) {
  if (key.length == 0) findings.line(kIndexFileName, record, "empty word");
  if (key.after != 0) {
    findings.line(kIndexFileName, record,
                  key.length == kMaxWordLength ? "the word field has no NUL"
                                               : "non-zero bytes after the end of the word");
  }
  reportInvalidText(findings, tool, kIndexFileName, record, "the word", bytes, key.length);
  WordEntry entry;
  decodeWordEntry(bytes, entry);
  checkSlots(findings, record, entry, sentences);
  if ((entry.reserved[0] | entry.reserved[1] | entry.reserved[2] | entry.reserved[3]) != 0) {
    findings.line(kIndexFileName, record, "reserved bytes are not zero");
  }
}

// No sentence past `lastSentence`, no empty slot before a used one, no number twice.
#if defined(__SSE2__)
// All ten slots at once: slots 1 to 8 in one vector, compared with itself with its
// neighbours swapped and with whole pairs of slots rotated (which together pair every
// two of them), and with slots 9 and 10 spread over every lane.
bool slotsAreSound(const unsigned char* slots, unsigned lastSentence) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots));
  std::uint32_t lastTwo;
  std::memcpy(&lastTwo, slots + 16, sizeof lastTwo);
  const __m128i rest = _mm_cvtsi32_si128(static_cast<int>(lastTwo)); // slots 9, 10, then zeros
  const __m128i zero = _mm_setzero_si128();
  // Two bits per slot in use, slot 1 lowest: the used slots must be a prefix.
  const __m128i firstEmpty = _mm_cmpeq_epi16(first, zero);
  const unsigned used =
      ~(static_cast<unsigned>(_mm_movemask_epi8(firstEmpty)) |
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(rest, zero))) << 16);
  if ((used & (used + 1)) != 0) return false;
  const __m128i last = _mm_set1_epi16(static_cast<short>(lastSentence));
  const __m128i beyond = _mm_or_si128(_mm_subs_epu16(first, last), _mm_subs_epu16(rest, last));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, zero)) != 0xFFFF) return false;
  const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(first, 0xB1), 0xB1);
  __m128i same = _mm_cmpeq_epi16(first, swapped);
  same = _mm_or_si128(same, _mm_cmpeq_epi16(first, _mm_shuffle_epi32(first, 0x39)));
  same = _mm_or_si128(same, _mm_cmpeq_epi16(first, _mm_shuffle_epi32(swapped, 0x39)));
  same = _mm_or_si128(same, _mm_cmpeq_epi16(first, _mm_shuffle_epi32(first, 0x4E)));
  same = _mm_or_si128(same, _mm_cmpeq_epi16(first, _mm_shuffle_epi32(swapped, 0x4E)));
  same = _mm_or_si128(same, _mm_cmpeq_epi16(first, _mm_shuffle_epi32(_mm_shufflelo_epi16(rest, 0x00), 0)));
  same = _mm_or_si128(same, _mm_cmpeq_epi16(first, _mm_shuffle_epi32(_mm_shufflelo_epi16(rest, 0x55), 0)));
  // A used slot equal to another; slots 9 and 10 equal when used.
  const unsigned ninth = lastTwo & 0xFFFF;
  const unsigned tenth = lastTwo >> 16;
  return _mm_movemask_epi8(_mm_andnot_si128(firstEmpty, same)) == 0 &&
         (tenth == 0 || ninth != tenth);
}
#else
std::uint16_t load16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

bool slotsAreSound(const unsigned char* slots, unsigned lastSentence) {
  unsigned numbers[kSentenceSlots];
  unsigned used = 0;
  unsigned past = 0;
  unsigned twice = 0;
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    numbers[slot] = load16(slots + kSentenceNumberSize * slot);
    used |= (numbers[slot] != 0) << slot;
    past |= numbers[slot] > lastSentence;
    for (int earlier = 0; earlier < slot; ++earlier) {
      twice |= (numbers[slot] != 0) & (numbers[earlier] == numbers[slot]);
    }
  }
  return (used & (used + 1)) == 0 && past == 0 && twice == 0;
}
#endif

// True when reportEntry would find nothing in the entry, decided on its bytes in one go:
// nearly every entry of a large memory is sound, and is then never decoded. (False
// sends an entry to reportEntry, which finds nothing in a sound one.)
bool entryIsSound(const unsigned char* bytes, const WordKey& key, unsigned lastSentence,
                  CharacterForms& forms) {
  std::uint32_t reserved;
  std::memcpy(&reserved, bytes + kReservedOffset, sizeof reserved);
  if (key.length == 0 || key.after != 0 || reserved != 0) return false;
  if (!slotsAreSound(bytes + kSentenceNumbersOffset, lastSentence)) return false;
  if (!isPrintableText(bytes, key.length, kWordEntrySize, forms)) return false;
  return true;
}

// One class of candidates: those whose hash leaves `residue` modulo `modulus`. Findings
// at records up to `printedUpTo` were written by the pass this one was split from.
struct CandidateClass {
  std::uint64_t modulus;
  std::uint64_t residue;
  std::int64_t printedUpTo;
};

bool sameKey(const Candidate& candidate, const WordKey& key) {
  return candidate.words[0] == key.words[0] && candidate.words[1] == key.words[1] &&
         candidate.words[2] == key.words[2];
}

// The candidate of `key` in the table: its slot, or the empty slot where it belongs.
Candidate& candidateSlot(const WordKey& key) {
  std::uint64_t slot = key.hash & (kCandidateSlots - 1);
  while (candidates[slot].record != 0 &&
         !(candidates[slot].hash == key.hash && sameKey(candidates[slot], key))) {
    slot = (slot + 1) & (kCandidateSlots - 1);
  }
  return candidates[slot];
}

void reportRepeatedWord(Findings& findings, std::int64_t record, const Candidate& first) {
  TextOutput& out = findings.begin(kIndexFileName, record);
  out.put("the word of record ");
  out.putNumber(first.record);
  out.put(" again");
  findings.end();
}

void keepCandidate(Candidate& candidate, const WordKey& key, std::int64_t record) {
  candidate.hash = key.hash;
  candidate.record = record;
  for (int w = 0; w < 3; ++w) candidate.words[w] = key.words[w];
}

// -1 when the class fits; else the record at which the table overflowed.
std::int64_t findDuplicates(MemoryTool& tool, const PairForReading& pair, const IndexPass& first,
                            const CandidateClass& work, int limit, Findings& findings) {
  for (Candidate& candidate : candidates) candidate.record = 0;
  int stored = 0;
  // Keys wait in a batch while their suspect bits are fetched, as in the first pass.
  WordKey keys[kBatchSize];
  std::int64_t records[kBatchSize];
  int waiting = 0;
  RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
  std::int64_t record = 0;
  for (bool more = true; more;) {
    const unsigned char* entry = scan.next();
    more = entry != nullptr && ++record <= first.lastCollision;
    if (more && entry[0] != 0) {
      makeKey(entry, keys[waiting]);
      __builtin_prefetch(&suspectBits[suspectOf(bucketOf(keys[waiting])) >> 6]);
      records[waiting++] = record;
    }
    if (more && waiting < kBatchSize) continue;
    for (int i = 0; i < waiting; ++i) {
      const WordKey& key = keys[i];
      if (!testBit(suspectBits, suspectOf(bucketOf(key)))) continue;
      if ((key.hash >> 32) % work.modulus != work.residue) continue;
      Candidate& candidate = candidateSlot(key);
      if (candidate.record != 0) {
        if (records[i] > work.printedUpTo) reportRepeatedWord(findings, records[i], candidate);
        continue;
      }
      if (stored == limit) return records[i];
      ++stored;
      keepCandidate(candidate, key, records[i]);
    }
    waiting = 0;
  }
  return -1;
}

// 32 bits of each word's hash, in its group in the order of the records, and the record
// of every 64th word of a group: enough to find any word again from its place.
std::uint32_t checkpoints[kGroups][kGroupCapacity / kCheckpointEvery];

int groupOf(const WordKey& key) { return static_cast<int>(key.hash >> (64 - kGroupBits)); }
std::uint32_t gatheredBits(const WordKey& key) {
  return static_cast<std::uint32_t>(key.hash >> (64 - kGroupBits - 32));
}

struct Gathering {
  bool active = false;   // gathering in this pass
  bool complete = true;  // every word's hash found room
  int count[kGroups] = {};

  void add(const WordKey& key, std::int64_t record) {
    const int group = groupOf(key);
    const int place = count[group];
    if (place == kGroupCapacity) {
      complete = false;
      return;
    }
    if (place % kCheckpointEvery == 0) {
      checkpoints[group][place / kCheckpointEvery] = static_cast<std::uint32_t>(record);
    }
    gathered[std::size_t{kGroupCapacity} * group + place] = gatheredBits(key);
    count[group] = place + 1;
  }
};

// Every finding of the entries but a repeated word, in record order, and the hash of
// every word: gathered when `gathering.active`, else in the bitmap.
IndexPass checkEntries(MemoryTool& tool, const PairForReading& pair, std::int64_t sentences,
                       Gathering& gathering, Findings& findings) {
  const unsigned lastSentence = sentences < 0xFFFF ? static_cast<unsigned>(sentences) : 0xFFFF;
  IndexPass pass;
  {
    BucketBatch batch(pass);
    RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
    while (const unsigned char* bytes = scan.next()) {
      const std::int64_t record = ++pass.records;
      WordKey key;
      makeKey(bytes, key);
      if (key.length != 0) {
        if (gathering.active) {
          gathering.add(key, record);
        } else {
          batch.add(bucketOf(key), record);
        }
      }
      if (!entryIsSound(bytes, key, lastSentence, tool.forms)) {
        reportEntry(tool, findings, record, bytes, key, sentences);
      }
    }
    pass.failed = scan.failed();
  }
  reportTornTail(findings, kIndexFileName, pass.records, pair.indexSize, kWordEntrySize);
  return pass;
}

void clearBitmaps() {
  for (std::size_t i = 0; i < kSeenWords + kSuspectWords; ++i) sharedTable[i] = 0;
}

// The bitmap of the words' hashes alone, for a search that could not gather them.
IndexPass markBuckets(MemoryTool& tool, const PairForReading& pair) {
  clearBitmaps();
  IndexPass pass;
  {
    BucketBatch batch(pass);
    RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
    while (const unsigned char* bytes = scan.next()) {
      const std::int64_t record = ++pass.records;
      if (bytes[0] == 0) continue;
      WordKey key;
      makeKey(bytes, key);
      batch.add(bucketOf(key), record);
    }
    pass.failed = scan.failed();
  }
  return pass;
}

// The places (group and place in it) of every gathered word whose 40 bits another word
// shares, into `listed`: their count, or -1 when there are more than `limit`. Each group
// is compared in a table small enough for the caches; a slot names its group, so that
// the table never needs clearing between groups.
constexpr int kGroupTableBits = 13;
static_assert((1 << kGroupTableBits) >= kGroupCapacity * 3 / 2);
static_assert(kGroupCapacity < 0xFFFF);
// A slot: the 32 bits, then the group + 1 (0: empty), then the place + 1 (0xFFFF: listed).
std::uint64_t groupTable[1 << kGroupTableBits];
std::uint32_t listed[kCandidateLimit]; // group << 16 | place, and then records

int listSharedHashes(const Gathering& gathering, int limit) {
  constexpr std::uint64_t slotMask = (1u << kGroupTableBits) - 1;
  constexpr std::uint64_t kListedPlace = 0xFFFF;
  for (std::uint64_t& slot : groupTable) slot = 0;
  int count = 0;
  for (int group = 0; group < kGroups; ++group) {
    const std::uint32_t* words = gathered + std::size_t{kGroupCapacity} * group;
    const std::uint64_t owner = static_cast<std::uint64_t>(group + 1) << 16;
    for (int place = 0; place < gathering.count[group]; ++place) {
      const std::uint64_t bits = std::uint64_t{words[place]} << 32 | owner;
      std::uint64_t at = words[place] & slotMask;
      // This group's slots hold its words; any other slot is free.
      constexpr std::uint64_t kOwnerBits = 0x1FF0000;
      while ((groupTable[at] & kOwnerBits) == owner && groupTable[at] >> 32 != words[place]) {
        at = (at + 1) & slotMask;
      }
      if ((groupTable[at] & kOwnerBits) != owner) {
        groupTable[at] = bits | static_cast<std::uint64_t>(place + 1);
        continue;
      }
      // The first word of these bits is listed once, with the first that meets it; its slot
      // then keeps the bits and marks the place as listed.
      const std::uint64_t first = groupTable[at] & 0xFFFF;
      if (count + (first != kListedPlace ? 2 : 1) > limit) return -1;
      const auto groupBits = static_cast<std::uint32_t>(group) << 16;
      if (first != kListedPlace) listed[count++] = groupBits | static_cast<std::uint32_t>(first - 1);
      groupTable[at] = bits | kListedPlace;
      listed[count++] = groupBits | static_cast<std::uint32_t>(place);
    }
  }
  return count;
}

// The records of the listed places, in place of them: each word is found again by its
// hash, from its group's checkpoint when they are few, else in one scan of the index.
// 0, or -1 when a read failed.
constexpr int kFewPlaces = 16;
std::uint64_t listedPlaces[std::size_t{kGroups} * kGroupCapacity / 64];

int locateListed(MemoryTool& tool, const PairForReading& pair, std::int64_t records, int count) {
  if (count <= kFewPlaces) {
    for (int i = 0; i < count; ++i) {
      const int group = static_cast<int>(listed[i] >> 16);
      const int place = static_cast<int>(listed[i] & 0xFFFF);
      std::int64_t record = checkpoints[group][place / kCheckpointEvery];
      int at = place / kCheckpointEvery * kCheckpointEvery;
      RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer(),
                      wordEntryOffset(static_cast<std::int32_t>(record - 1)));
      std::int64_t found = 0;
      for (; found == 0 && record <= records; ++record) {
        const unsigned char* bytes = scan.next();
        if (bytes == nullptr) return -1;
        if (bytes[0] == 0) continue;
        WordKey key;
        makeKey(bytes, key);
        if (groupOf(key) != group) continue;
        if (at++ == place) found = record;
      }
      if (found == 0) return -1;
      listed[i] = static_cast<std::uint32_t>(found);
    }
    return 0;
  }
  for (std::uint64_t& bits : listedPlaces) bits = 0;
  for (int i = 0; i < count; ++i) {
    setBit(listedPlaces, (listed[i] >> 16) * std::uint64_t{kGroupCapacity} + (listed[i] & 0xFFFF));
  }
  int counts[kGroups] = {};
  int found = 0;
  RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
  for (std::int64_t record = 1; record <= records && found < count; ++record) {
    const unsigned char* bytes = scan.next();
    if (bytes == nullptr) return -1;
    if (bytes[0] == 0) continue;
    WordKey key;
    makeKey(bytes, key);
    const int group = groupOf(key);
    const int place = counts[group]++;
    if (place < kGroupCapacity &&
        testBit(listedPlaces, static_cast<std::uint64_t>(group) * kGroupCapacity + place)) {
      listed[found++] = static_cast<std::uint32_t>(record);
    }
  }
  return found == count ? 0 : -1;
}

// The listed words read again and compared exactly, in record order. 0, or -1 when a
// read failed.
int compareListed(MemoryTool& tool, const PairForReading& pair, int count, Findings& findings) {
  if (count == 0) return 0;
  std::sort(listed, listed + count);
  for (Candidate& candidate : candidates) candidate.record = 0;
  for (int i = 0; i < count; ++i) {
    unsigned char bytes[kWordEntrySize];
    if (readWordEntryBytes(tool.fileSystem, pair.indexFile, static_cast<std::int32_t>(listed[i] - 1),
                           bytes) != 1) {
      return -1;
    }
    WordKey key;
    makeKey(bytes, key);
    if (key.length == 0) continue; // rewritten since by an import or seeddict's replacement
    Candidate& candidate = candidateSlot(key);
    if (candidate.record != 0) {
      reportRepeatedWord(findings, listed[i], candidate);
      continue;
    }
    keepCandidate(candidate, key, listed[i]);
  }
  return 0;
}

// The search by bitmap: each class of candidates is compared on its own; one that does
// not fit the table is split in two by the next bit of the hash. 0, or -1 after the
// message.
int searchByBitmap(MemoryTool& tool, const PairForReading& pair, const IndexPass& first,
                   int limit, Findings& findings) {
  const std::uint64_t classes =
      first.collisions == 0 ? 0 : 1 + static_cast<std::uint64_t>(first.collisions) * 3 / kCandidateLimit;
  for (std::uint64_t residue = 0; residue < classes; ++residue) {
    CandidateClass work[kMaxSplits];
    int pending = 0;
    work[pending++] = {classes, residue, 0};
    while (pending > 0) {
      const CandidateClass current = work[--pending];
      const std::int64_t overflow = findDuplicates(tool, pair, first, current, limit, findings);
      if (overflow < 0) continue;
      if (pending + 2 > kMaxSplits) {
        reportError(tool, "too many different words share their hashes to be compared");
        return -1;
      }
      const std::int64_t printed =
          overflow - 1 > current.printedUpTo ? overflow - 1 : current.printedUpTo;
      work[pending++] = {current.modulus * 2, current.residue + current.modulus, printed};
      work[pending++] = {current.modulus * 2, current.residue, printed};
    }
  }
  return 0;
}

// Repeated words: gathered in the entries' pass when the index is small enough and
// their hashes fit, else through the bitmap. 0, or -1 after the message.
int findRepeatedWords(MemoryTool& tool, const PairForReading& pair, const IndexPass& entries,
                      const Gathering& gathering, int limit, Findings& findings) {
  if (gathering.active && gathering.complete) {
    const int count = listSharedHashes(gathering, limit);
    if (count >= 0) {
      if (locateListed(tool, pair, entries.records, count) == 0 &&
          compareListed(tool, pair, count, findings) == 0) {
        return 0;
      }
      reportError(tool, "cannot read MATRIX.DAT");
      return -1;
    }
  }
  IndexPass first = entries;
  if (gathering.active) {
    first = markBuckets(tool, pair);
    if (first.failed) {
      reportError(tool, "cannot read MATRIX.DAT");
      return -1;
    }
  }
  return searchByBitmap(tool, pair, first, limit, findings);
}

} // namespace

void* checkTable(std::size_t& bytes) {
  bytes = sizeof sharedTable;
  return sharedTable;
}

int checkMemory(MemoryTool& tool, int candidateLimit) {
  const int limit = candidateLimit < 1 || candidateLimit > kCandidateLimit ? kCandidateLimit : candidateLimit;
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return kStatusError;
  Findings findings(tool);
  const std::int64_t sentences = checkSentences(tool, pair, findings);
  if (sentences < 0) {
    reportError(tool, "cannot read BUN.DAT");
    closePair(tool, pair);
    return kStatusError;
  }
  Gathering gathering;
  gathering.active = pair.indexSize / kWordEntrySize <= kGatheredRecords;
  if (!gathering.active) clearBitmaps();
  const IndexPass entries = checkEntries(tool, pair, sentences, gathering, findings);
  const int searched =
      entries.failed ? -1 : findRepeatedWords(tool, pair, entries, gathering, limit, findings);
  if (entries.failed) reportError(tool, "cannot read MATRIX.DAT");
  closePair(tool, pair);
  if (searched != 0) return kStatusError;
  if (!tool.out.flush()) {
    reportError(tool, "cannot write the output");
    return kStatusError;
  }
  return findings.count() == 0 ? kStatusSuccess : kStatusFound;
}
