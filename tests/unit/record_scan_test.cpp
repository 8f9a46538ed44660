// The streamed store against the record-by-record one. The scan itself first: whole
// records across buffer fills, short reads and cut files. Then every store operation
// and whole turns on random files, on files whose records straddle the buffer's edges,
// and with failing writes: the results, the replies and the files byte for byte must be
// those of the reference (tests/support/reference_store).

#include "learning/record_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "learning/sentence_store.h"
#include "learning/word_index.h"
#include "talk/conversation.h"
#include "talk/keyword_choice.h"
#include "talk/speech_conversion.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/learning_files_fixture.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/reference_store.h"
#include "tests/support/scripted_console.h"
#include "tests/support/record_bytes.h"

namespace {

constexpr int kEntriesPerFill = kScanBufferSize / kWordEntrySize;
constexpr int kSentencesPerFill = kScanBufferSize / kSentenceRecordSize;

// A prefix and a number (built step by step: GCC 12 warns falsely about "p" + string).
std::string tagged(const char* prefix, int number) {
  std::string text = prefix;
  text += std::to_string(number);
  return text;
}

std::string numbered(int index, int recordSize) {
  std::string record = tagged("r", index);
  record.resize(static_cast<std::size_t>(recordSize), static_cast<char>('a' + index % 26));
  return record;
}

std::string numberedFile(int count, int recordSize) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += numbered(i, recordSize);
  return bytes;
}

// Every record the scan delivers, with its offset checked on the way. With `every` > 1
// through nextWhere, whose test keeps every `every`-th record it is offered.
std::vector<std::string> scanAll(FileSystem& fileSystem, int handle, int recordSize,
                                 int every = 1) {
  static ScanBuffer buffer;
  std::vector<std::string> records;
  RecordScan scan(fileSystem, handle, recordSize, buffer);
  int offered = 0;
  const auto kept = [&](const unsigned char*) { return offered++ % every == 0; };
  while (const unsigned char* record = every == 1 ? scan.next() : scan.nextWhere(kept)) {
    EXPECT_EQ(scan.offset(), static_cast<std::int32_t>(records.size()) * every * recordSize);
    records.emplace_back(reinterpret_cast<const char*>(record),
                         static_cast<std::size_t>(recordSize));
  }
  return records;
}

// ---- The scan -----------------------------------------------------------------------

// Record counts around the buffer's edges, whole files and files that end in part of a
// record, read whole or in short reads that cut records in two.
TEST(RecordScan, DeliversEveryWholeRecordOnceWhateverTheFillsCut) {
  for (const int recordSize : {kWordEntrySize, kSentenceRecordSize}) {
    const int perFill = kScanBufferSize / recordSize;
    for (const int count : {0, 1, perFill - 1, perFill, perFill + 1, 2 * perFill + 3}) {
      for (const int tail : {0, 1, recordSize - 1}) {
        for (const int cap : {0, recordSize, recordSize + 1, 1000, 4099}) {
          SCOPED_TRACE(testing::Message() << "record " << recordSize << ", count " << count
                                          << ", tail " << tail << ", cap " << cap);
          MemoryFileSystem fileSystem;
          fileSystem.readLimit = cap;
          fileSystem.files["F"] =
              numberedFile(count, recordSize) + std::string(static_cast<std::size_t>(tail), 'z');
          const int handle = fileSystem.open("F", FileOpenMode::readOnly);
          const std::vector<std::string> records = scanAll(fileSystem, handle, recordSize);
          ASSERT_EQ(static_cast<int>(records.size()), count);
          for (int i = 0; i < count; ++i) {
            ASSERT_EQ(records[static_cast<std::size_t>(i)], numbered(i, recordSize));
          }
          if (cap == 0) {
            // One request per fill, and one more that finds the end.
            EXPECT_LE(fileSystem.readCount, (count + perFill - 1) / perFill + 2);
          }
          // Passed over by nextWhere, every record is still offered once, in order.
          const std::vector<std::string> third = scanAll(fileSystem, handle, recordSize, 3);
          ASSERT_EQ(static_cast<int>(third.size()), (count + 2) / 3);
          for (int i = 0; 3 * i < count; ++i) {
            ASSERT_EQ(third[static_cast<std::size_t>(i)], numbered(3 * i, recordSize));
          }
        }
      }
    }
  }
}

// A read that delivers less than one record ends the scan, as it ends a scan record by
// record; so does a failed read, which the scan tells from the end.
TEST(RecordScan, EndsAtAReadShorterThanARecordOrAFailedRead) {
  MemoryFileSystem fileSystem;
  fileSystem.files["F"] = numberedFile(3 * kEntriesPerFill, kWordEntrySize);
  const int handle = fileSystem.open("F", FileOpenMode::readOnly);

  fileSystem.readLimit = kWordEntrySize - 1;
  EXPECT_TRUE(scanAll(fileSystem, handle, kWordEntrySize).empty());
  fileSystem.readLimit = 0;
  fileSystem.planFaults("pread:2:eio");
  EXPECT_EQ(static_cast<int>(scanAll(fileSystem, handle, kWordEntrySize).size()), kEntriesPerFill);
  static ScanBuffer buffer;
  fileSystem.planFaults("pread:2:eio");
  RecordScan failing(fileSystem, handle, kWordEntrySize, buffer);
  while (failing.next() != nullptr) {
  }
  EXPECT_TRUE(failing.failed());
  RecordScan whole(fileSystem, handle, kWordEntrySize, buffer);
  while (whole.next() != nullptr) {
  }
  EXPECT_FALSE(whole.failed());
}

// ---- Random learning files ------------------------------------------------------------

// Few distinct bytes, so that prefixes, whole-word matches and near misses abound:
// single bytes, two double-byte characters, and the space.
const char* const kPieces[] = {"a", "b", "\x82\xa0", "\x82\xa2", " "};

std::string randomText(std::mt19937& random, int maxBytes, bool spaces) {
  std::string text;
  const int target = std::uniform_int_distribution<int>(0, maxBytes)(random);
  while (static_cast<int>(text.size()) < target) {
    const std::string piece =
        kPieces[std::uniform_int_distribution<int>(0, spaces ? 4 : 3)(random)];
    if (static_cast<int>(text.size() + piece.size()) > maxBytes) break;
    text += piece;
  }
  return text;
}

// A word: usually a short space-free word, sometimes damaged (a space inside, no NUL in
// its 22 bytes, bytes after the NUL), sometimes one that another entry holds as well.
std::string randomEntry(std::mt19937& random, const std::vector<std::string>& earlier) {
  std::string word;
  const int kind = std::uniform_int_distribution<int>(0, 19)(random);
  if (kind == 0 && !earlier.empty()) {
    word =
        earlier[std::uniform_int_distribution<std::size_t>(0, earlier.size() - 1)(random)].substr(
            0, kWordFieldSize);
  } else if (kind == 1) {
    word = randomText(random, kMaxWordLength, true);
  } else if (kind == 2) {
    word = std::string(kWordFieldSize, 'a');
  } else {
    word = randomText(random, 8, false);
  }
  std::string bytes = word.substr(0, kWordFieldSize);
  bytes.resize(kWordFieldSize, '\0');
  if (kind == 3 && word.size() + 1 < kWordFieldSize) bytes[kWordFieldSize - 1] = 'x';

  const int count = std::uniform_int_distribution<int>(0, kSentenceSlots)(random);
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    const int number =
        slot < count ? 1 + slot * 3 + std::uniform_int_distribution<int>(0, 2)(random) : 0;
    bytes += static_cast<char>(number & 0xFF);
    bytes += static_cast<char>(number >> 8);
  }
  bytes.append(kReservedSize, '\0');
  return bytes;
}

std::string randomWordIndex(std::mt19937& random, int count) {
  std::string bytes;
  std::vector<std::string> words;
  for (int i = 0; i < count; ++i) {
    const std::string entry = randomEntry(random, words);
    words.push_back(entry.substr(0, static_cast<std::size_t>(std::strlen(entry.c_str()))));
    bytes += entry;
  }
  return bytes;
}

std::string randomSentences(std::mt19937& random, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string record = sentenceRecordBytes(randomText(random, kSentenceRecordSize, true));
    // Now and then a byte left behind the NUL, which no comparison may read.
    if (std::uniform_int_distribution<int>(0, 9)(random) == 0)
      record[kSentenceRecordSize - 1] = 'q';
    bytes += record;
  }
  return bytes;
}

// Record counts that put records at the buffer's edges, and small ones.
int randomCount(std::mt19937& random, int perFill) {
  const int edges[] = {
      0, 1, 2, perFill - 1, perFill, perFill + 1, 2 * perFill - 1, 2 * perFill + 1};
  if (std::uniform_int_distribution<int>(0, 1)(random) == 0) {
    return edges[std::uniform_int_distribution<int>(0, 7)(random)];
  }
  return std::uniform_int_distribution<int>(0, 40)(random);
}

// The same learning files twice, one copy for each store.
struct TwinFiles {
  MemoryFileSystem program;
  MemoryFileSystem reference;
  LearningFiles programFiles;
  LearningFiles referenceFiles;

  void open(const std::string& sentences, const std::string& index) {
    for (MemoryFileSystem* fileSystem : {&program, &reference}) {
      fileSystem->files[kSentenceFileName] = sentences;
      fileSystem->files[kIndexFileName] = index;
    }
    MemoryLearningFiles::openIn(program, programFiles);
    MemoryLearningFiles::openIn(reference, referenceFiles);
  }
  void expectSameFiles() {
    EXPECT_EQ(program.files[kSentenceFileName], reference.files[kSentenceFileName]);
    EXPECT_EQ(program.files[kIndexFileName], reference.files[kIndexFileName]);
  }
};

// A query word: one of the index, a prefix or an extension of one, or anything.
std::string queryWord(std::mt19937& random, const std::string& index) {
  const int entries = static_cast<int>(index.size()) / kWordEntrySize;
  const int kind = std::uniform_int_distribution<int>(0, 3)(random);
  if (entries == 0 || kind == 3) return randomText(random, 12, false);
  const int entry = std::uniform_int_distribution<int>(0, entries - 1)(random);
  std::string word(index.c_str() + static_cast<std::size_t>(entry) * kWordEntrySize);
  word = word.substr(0, kMaxWordLength);
  if (kind == 1 && !word.empty()) word.pop_back();
  if (kind == 2) word += "a";
  return word;
}

TEST(StreamedStore, LookupsAgreeWithTheReferenceOnRandomIndexes) {
  std::mt19937 random(1);
  for (int trial = 0; trial < 60; ++trial) {
    TwinFiles twins;
    const std::string index = randomWordIndex(random, randomCount(random, kEntriesPerFill));
    twins.open("", index);
    for (int query = 0; query < 20; ++query) {
      std::string word = queryWord(random, index);
      word.resize(kKeywordSize, '\0');
      WordEntry found{};
      WordEntry expected{};
      const int result = findWordEntry(twins.programFiles, word.c_str(), found);
      ASSERT_EQ(result, referenceFindWordEntry(twins.referenceFiles, word.c_str(), expected))
          << "trial " << trial << ", word " << word.c_str();
      if (result == 1) {
        unsigned char a[kWordEntrySize];
        unsigned char b[kWordEntrySize];
        encodeWordEntry(found, a);
        encodeWordEntry(expected, b);
        EXPECT_EQ(0, std::memcmp(a, b, kWordEntrySize)); // the first entry that matches
      }
    }
    // Up to ten words at once, repeats and unfindable words among them.
    std::vector<std::string> words;
    const int count = std::uniform_int_distribution<int>(0, 10)(random);
    for (int i = 0; i < count; ++i) {
      std::string word = i > 0 && std::uniform_int_distribution<int>(0, 4)(random) == 0
                             ? words[static_cast<std::size_t>(i - 1)]
                             : queryWord(random, index);
      word.resize(kWordSlotSize, i == 9 ? 'x' : '\0'); // the tenth may lack its NUL
      words.push_back(word);
    }
    const char* pointers[10];
    for (int i = 0; i < count; ++i) pointers[i] = words[static_cast<std::size_t>(i)].c_str();
    CandidateEntries found;
    CandidateEntries expected;
    ASSERT_EQ(lookUpCandidates(twins.programFiles, pointers, count, 0, "", found), 0);
    ASSERT_EQ(referenceLookUpCandidates(twins.referenceFiles, pointers, count, 0, "", expected), 0);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(found.known[i], expected.known[i]) << "trial " << trial << ", word " << i;
      if (found.known[i] == 1) {
        unsigned char a[kWordEntrySize];
        unsigned char b[kWordEntrySize];
        encodeWordEntry(found.entries[i], a);
        encodeWordEntry(expected.entries[i], b);
        EXPECT_EQ(0, std::memcmp(a, b, kWordEntrySize)) << "trial " << trial << ", word " << i;
      }
    }
  }
}

TEST(StreamedStore, StoringAgreesWithTheReferenceOnRandomSentenceFiles) {
  std::mt19937 random(2);
  for (int trial = 0; trial < 80; ++trial) {
    TwinFiles twins;
    std::string sentences = randomSentences(random, randomCount(random, kSentencesPerFill));
    if (trial % 4 == 0)
      sentences += std::string(static_cast<std::size_t>(random() % kSentenceRecordSize), 'w');
    twins.open(sentences, "");
    for (int line = 0; line < 6; ++line) {
      std::string text = randomText(random, kSentenceRecordSize, true);
      // Sometimes a stored sentence again, or its beginning, or more of it.
      const int records =
          static_cast<int>(twins.program.files[kSentenceFileName].size()) / kSentenceRecordSize;
      if (records > 0 && line % 2 == 0) {
        const int n = std::uniform_int_distribution<int>(0, records - 1)(random);
        std::string stored = twins.program.files[kSentenceFileName].substr(
            static_cast<std::size_t>(n) * kSentenceRecordSize, kSentenceRecordSize);
        stored = stored.substr(0, std::strlen(stored.c_str()));
        text = line == 2 ? stored.substr(0, stored.size() / 2)
                         : (stored + " ab").substr(0, kSentenceRecordSize);
      }
      const std::string buffer = lineBuffer(text);
      ASSERT_EQ(storeSentence(twins.programFiles, buffer.c_str()),
                referenceStoreSentence(twins.referenceFiles, buffer.c_str()))
          << "trial " << trial << ", line " << line;
      twins.expectSameFiles();
    }
  }
}

TEST(StreamedStore, LinkingAgreesWithTheReferenceOnRandomIndexes) {
  std::mt19937 random(3);
  for (int trial = 0; trial < 80; ++trial) {
    TwinFiles twins;
    const std::string index = randomWordIndex(random, randomCount(random, kEntriesPerFill));
    twins.open("", index);
    for (int line = 0; line < 4; ++line) {
      // Words of the index in the sentence, so that many entries match.
      std::string sentence;
      const int words = std::uniform_int_distribution<int>(0, 8)(random);
      for (int i = 0; i < words && sentence.size() < kSentenceRecordSize; ++i) {
        if (i > 0 || std::uniform_int_distribution<int>(0, 3)(random) == 0) sentence += ' ';
        sentence += queryWord(random, index);
      }
      const auto number =
          static_cast<std::uint16_t>(std::uniform_int_distribution<int>(1, 40)(random));
      const std::string buffer = lineBuffer(sentence);
      ASSERT_EQ(linkSentenceToWords(twins.programFiles, number, buffer.c_str()),
                referenceLinkSentenceToWords(twins.referenceFiles, number, buffer.c_str()))
          << "trial " << trial;
      twins.expectSameFiles();
      EXPECT_EQ(twins.program.writeCount, twins.reference.writeCount); // one write per change
    }
  }
}

// A match in the last record of a fill, in the first of the next, and in the last
// record of the file, for each operation.
TEST(StreamedStore, MatchesAtTheEdgesOfAFill) {
  for (const int at : {kEntriesPerFill - 1, kEntriesPerFill, 2 * kEntriesPerFill - 1}) {
    SCOPED_TRACE(at);
    std::string index;
    for (int i = 0; i <= at; ++i) {
      index += wordEntryBytes(i == at ? "ねこ" : tagged("w", i), {});
    }
    TwinFiles twins;
    twins.open("", index);
    WordEntry entry;
    EXPECT_EQ(findWordEntry(twins.programFiles, "ねこ", entry), 1);
    const char* words[] = {"ねこ", "いぬ"};
    CandidateEntries found;
    EXPECT_EQ(lookUpCandidates(twins.programFiles, words, 2, 0, "", found), 0);
    EXPECT_EQ(found.known[0], 1);
    EXPECT_EQ(found.known[1], 0);
    EXPECT_EQ(linkSentenceToWords(twins.programFiles, 7, "ねこ が すき"), 0);
    EXPECT_EQ(referenceLinkSentenceToWords(twins.referenceFiles, 7, "ねこ が すき"), 0);
    twins.expectSameFiles();
  }
  for (const int at : {kSentencesPerFill - 1, kSentencesPerFill, 2 * kSentencesPerFill - 1}) {
    SCOPED_TRACE(at);
    std::string sentences;
    for (int i = 0; i <= at; ++i) {
      sentences += sentenceRecordBytes(i == at ? "ねこ が すき" : tagged("s", i));
    }
    TwinFiles twins;
    twins.open(sentences, "");
    EXPECT_EQ(storeSentence(twins.programFiles, lineBuffer("ねこ が すき だよ").c_str()), at + 1);
    EXPECT_EQ(storeSentence(twins.programFiles, lineBuffer("いぬ").c_str()), at + 2);
    EXPECT_EQ(referenceStoreSentence(twins.referenceFiles, lineBuffer("いぬ").c_str()), at + 2);
    twins.expectSameFiles();
  }
}

// The 40000th record is the last one compared; the 40001st never is.
TEST(StreamedStore, SentenceLimitAgreesWithTheReference) {
  std::string sentences;
  for (int n = 1; n <= kMaxSentences; ++n) {
    sentences += sentenceRecordBytes(n == kMaxSentences ? "ねこ" : tagged("s", n));
  }
  for (const std::string& extra : {std::string(), sentenceRecordBytes("いぬ"), std::string(30, 'x')}) {
    TwinFiles twins;
    twins.open(sentences + extra, "");
    for (const char* text : {"ねこ が すき", "いぬ", "とり"}) {
      SCOPED_TRACE(text);
      EXPECT_EQ(storeSentence(twins.programFiles, lineBuffer(text).c_str()),
                referenceStoreSentence(twins.referenceFiles, lineBuffer(text).c_str()));
    }
    EXPECT_EQ(storeSentence(twins.programFiles, lineBuffer("ねこ").c_str()), kMaxSentences);
    twins.expectSameFiles();
    EXPECT_EQ(twins.program.writeCount, 0);
  }
  // One record short of the limit: the new line becomes the 40000th, then it is full.
  TwinFiles twins;
  twins.open(sentences.substr(0, sentences.size() - kSentenceRecordSize), "");
  EXPECT_EQ(storeSentence(twins.programFiles, lineBuffer("とり").c_str()), kMaxSentences);
  EXPECT_EQ(storeSentence(twins.programFiles, lineBuffer("うま").c_str()), 0);
  EXPECT_EQ(referenceStoreSentence(twins.referenceFiles, lineBuffer("とり").c_str()),
            kMaxSentences);
  EXPECT_EQ(referenceStoreSentence(twins.referenceFiles, lineBuffer("うま").c_str()), 0);
  twins.expectSameFiles();
}

// A write that falls short at any point leaves what the reference leaves, and every
// write is one whole record.
TEST(StreamedStore, ShortWritesLeaveWhatTheReferenceLeaves) {
  std::string index;
  for (const char* word : {"ねこ", "が", "すき", "いぬ", "すき", "だよ"}) {
    index += wordEntryBytes(word, {});
  }
  for (int failing = 1; failing <= 5; ++failing) {
    for (const std::string mode : {"eio", "part", "short"}) {
      SCOPED_TRACE(testing::Message() << "write " << failing << ", " << mode);
      TwinFiles twins;
      twins.open(sentenceRecordBytes("いぬ"), index);
      const std::string plan = "pwrite:" + std::to_string(failing) + ":" + mode;
      twins.program.planFaults(plan.c_str());
      twins.reference.planFaults(plan.c_str());
      const std::string line = lineBuffer("ねこ が すき だよ");
      const int number = storeSentence(twins.programFiles, line.c_str());
      EXPECT_EQ(number, referenceStoreSentence(twins.referenceFiles, line.c_str()));
      if (number > 0) {
        EXPECT_EQ(linkSentenceToWords(twins.programFiles, static_cast<std::uint16_t>(number),
                                      line.c_str()),
                  referenceLinkSentenceToWords(twins.referenceFiles,
                                               static_cast<std::uint16_t>(number), line.c_str()));
      }
      twins.expectSameFiles();
      EXPECT_EQ(twins.program.writeCount, twins.reference.writeCount);
    }
  }
}

// Short reads that cut records in two change nothing: the streamed store on such a file
// system gives what the reference gives on an ordinary one.
TEST(StreamedStore, ShortReadsChangeNoResult) {
  std::mt19937 random(4);
  for (int trial = 0; trial < 30; ++trial) {
    MemoryFileSystem choppy;
    choppy.readLimit = std::uniform_int_distribution<int>(kSentenceRecordSize, 5000)(random);
    MemoryFileSystem plain;
    const std::string index = randomWordIndex(random, randomCount(random, kEntriesPerFill));
    const std::string sentences = randomSentences(random, randomCount(random, kSentencesPerFill));
    LearningFiles program;
    LearningFiles reference;
    for (MemoryFileSystem* fileSystem : {&choppy, &plain}) {
      fileSystem->files[kSentenceFileName] = sentences;
      fileSystem->files[kIndexFileName] = index;
    }
    MemoryLearningFiles::openIn(choppy, program);
    MemoryLearningFiles::openIn(plain, reference);
    const std::string word = queryWord(random, index) + std::string(kKeywordSize, '\0');
    WordEntry a;
    WordEntry b;
    EXPECT_EQ(findWordEntry(program, word.c_str(), a),
              referenceFindWordEntry(reference, word.c_str(), b));
    const std::string line = lineBuffer(queryWord(random, index) + " " + queryWord(random, index));
    const int number = storeSentence(program, line.c_str());
    ASSERT_EQ(number, referenceStoreSentence(reference, line.c_str()));
    if (number > 0) {
      EXPECT_EQ(linkSentenceToWords(program, static_cast<std::uint16_t>(number), line.c_str()),
                referenceLinkSentenceToWords(reference, static_cast<std::uint16_t>(number),
                                             line.c_str()));
    }
    EXPECT_EQ(choppy.files[kSentenceFileName], plain.files[kSentenceFileName]);
    EXPECT_EQ(choppy.files[kIndexFileName], plain.files[kIndexFileName]);
  }
}

// ---- Whole turns --------------------------------------------------------------------

// One side of a conversation: its files, its console, its state.
struct Talker {
  MemoryFileSystem fileSystem;
  ScriptedConsole console;
  FixedClock clock;
  Services services{console, clock};
  ConversationState state{};

  Talker(const std::string& sentences, const std::string& index, const std::string& exclusion) {
    fileSystem.files[kSentenceFileName] = sentences;
    fileSystem.files[kIndexFileName] = index;
    MemoryLearningFiles::openIn(fileSystem, state.files);
    exclusion.copy(state.exclusionText, exclusion.size());
    state.swapPronouns = true;
    state.fallbackCount = 5;
  }
};

// Lines of kana words from a small vocabulary, statements and questions, some rejected.
std::string conversationLine(std::mt19937& random) {
  static const char* const kWords[] = {"ねこ",       "いぬ",       "すき",   "とり",
                                       "だいすき",   "こんにちは", "わたし", "たかい",
                                       "やまだくん", "が",         "は",     "山田君"};
  std::string line;
  const int words = std::uniform_int_distribution<int>(1, 6)(random);
  for (int i = 0; i < words; ++i) {
    if (i > 0) line += ' ';
    line += kWords[std::uniform_int_distribution<int>(0, 11)(random)];
  }
  if (std::uniform_int_distribution<int>(0, 2)(random) == 0) line += "？";
  return line.substr(0, 60);
}

TEST(StreamedStore, WholeTurnsAgreeWithTheReference) {
  prepareSpeechTables();
  std::mt19937 random(5);
  std::string nearlyFull;
  for (int n = 1; n < kMaxSentences; ++n) {
    nearlyFull += sentenceRecordBytes(n == 9 ? "ねこ が すき" : "き ろく");
  }
  const std::string seedIndex = [] {
    std::string index;
    for (const char* word : {"ねこ", "すき", "こんにちは", "わたし"}) {
      index += wordEntryBytes(word, {9});
    }
    return index;
  }();
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    const std::string sentences =
        trial % 3 == 2 ? nearlyFull
                       : randomSentences(random, randomCount(random, kSentencesPerFill));
    std::string index = seedIndex + randomWordIndex(random, randomCount(random, kEntriesPerFill));
    Talker program(sentences, index, "これ");
    Talker reference(sentences, index, "これ");
    std::vector<std::string> lines;
    for (int i = 0; i < 25; ++i) lines.push_back(conversationLine(random));
    std::string keys;
    for (std::size_t i = 1; i < lines.size(); ++i) keys += lines[i] + "\r";
    program.console.addKeys(keys);
    reference.console.addKeys(keys);
    std::strcpy(program.state.lineBuffer, lines[0].c_str());
    std::strcpy(reference.state.lineBuffer, lines[0].c_str());
    for (int turn = 0; turn < 40; ++turn) {
      program.clock.seconds = reference.clock.seconds = static_cast<std::uint32_t>(1000 + turn * 7);
      const int result = takeTurn(program.state, program.services, learningFileSteps);
      ASSERT_EQ(result, takeTurn(reference.state, reference.services, referenceFileSteps))
          << "turn " << turn;
      ASSERT_EQ(program.console.stream, reference.console.stream) << "turn " << turn;
      ASSERT_STREQ(program.state.keyword, reference.state.keyword);
      ASSERT_EQ(program.state.newWordCount, reference.state.newWordCount);
      if (result != 1) break;
    }
    EXPECT_EQ(program.fileSystem.files[kSentenceFileName],
              reference.fileSystem.files[kSentenceFileName]);
    EXPECT_EQ(program.fileSystem.files[kIndexFileName], reference.fileSystem.files[kIndexFileName]);
  }
}

} // namespace
