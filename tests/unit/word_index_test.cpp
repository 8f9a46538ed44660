#include "learning/word_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "learning/record_scan.h"
#include "tests/support/learning_files_fixture.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/record_bytes.h"
#include "tests/support/reference_store.h"

namespace {

using Numbers = std::vector<std::uint16_t>;

// Both ends are included: range(2, 11) gives ten numbers, a full list. The last must stay below
// 65535, or the 16-bit counter wraps to 0 and the loop never ends.
Numbers range(std::uint16_t first, std::uint16_t last) {
  Numbers numbers;
  for (std::uint16_t n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

class WordIndexTest : public ::testing::Test {
protected:
  // Declared first because members are initialized in declaration order and the two references
  // below bind through it.
  MemoryLearningFiles memory;
  MemoryFileSystem& fileSystem = memory.fileSystem;
  LearningFiles& files = memory.files;

  void openWith(const std::string& contents) { memory.open("", contents); }
  std::string& indexFile() { return memory.index(); }
  // Entries count from 0. substr throws if the entry would start past the end of the file and
  // returns fewer bytes if the file ends inside it.
  std::string entryAt(int index) {
    return indexFile().substr(static_cast<std::size_t>(index) * kWordEntrySize, kWordEntrySize);
  }
};

TEST_F(WordIndexTest, FindsOnlyTheExactWord) {
  openWith(wordEntryBytes("いいえ", {2}) + wordEntryBytes("はい", {3, 8}) + wordEntryBytes("ABC", {5}));
  struct Case {
    const char* word;
    int expected;
  };
  // は and いい only begin a stored word, はいい runs past one, and the full-width or lower-case letters
  // are different bytes, so none of them match.
  const Case cases[] = {
      {"はい", 1}, {"はいい", 0}, {"は", 0}, {"いい", 0}, {"ABC", 1}, {"ＡＢＣ", 0}, {"abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    WordEntry entry{};
    EXPECT_EQ(findWordEntry(files, c.word, entry), c.expected);
  }
  WordEntry entry{};
  ASSERT_EQ(findWordEntry(files, "はい", entry), 1);
  EXPECT_STREQ(entry.word, "はい");
  EXPECT_EQ(sentenceCount(entry), 2);
  EXPECT_EQ(entry.sentenceNumbers[1], 8);
}

TEST_F(WordIndexTest, EmptyOrCutIndexFindsNothing) {
  openWith("");
  WordEntry entry{};
  EXPECT_EQ(findWordEntry(files, "はい", entry), 0);
  // One byte short of an entry: the word itself is intact, yet a torn entry is not found.
  openWith(wordEntryBytes("はい", {1}).substr(0, kWordEntrySize - 1));
  EXPECT_EQ(findWordEntry(files, "はい", entry), 0);
}

// A damaged word field without a NUL is read as its first 21 bytes and never further.
TEST_F(WordIndexTest, UnterminatedWordFieldIsReadAsTwentyOneBytes) {
  const std::string field = "abcdefghijklmnopqrstuv"; // 22 bytes, no NUL
  // Built with an empty word so that the number 4 is in place, then the word field alone is
  // overwritten.
  std::string damaged = wordEntryBytes("", {4});
  damaged.replace(0, kWordFieldSize, field);
  openWith(damaged);

  WordEntry entry{};
  EXPECT_EQ(findWordEntry(files, field.substr(0, 21).c_str(), entry), 1);
  EXPECT_EQ(findWordEntry(files, field.c_str(), entry), 0);

  EXPECT_EQ(linkSentenceToWords(files, 9, "abcdefghijklmnopqrstu ねこ"), 0);
  std::string expected = wordEntryBytes("", {4, 9});
  expected.replace(0, kWordFieldSize, field);
  EXPECT_EQ(indexFile(), expected); // the word field goes back unchanged
}

TEST_F(WordIndexTest, LinksEveryWholeWordEntryAndNothingElse) {
  // 天 occurs in the sentence only as the start of 天気, not as a word between spaces, so it keeps
  // {3}.
  openWith(wordEntryBytes("いい", {1}) + wordEntryBytes("よい", {4, 5, 6}) + wordEntryBytes("いいえ", {2}) +
           wordEntryBytes("天気", {}) + wordEntryBytes("天", {3}));
  EXPECT_EQ(linkSentenceToWords(files, 9, "よい 天気"), 0);
  EXPECT_EQ(indexFile(), wordEntryBytes("いい", {1}) + wordEntryBytes("よい", {4, 5, 6, 9}) +
                             wordEntryBytes("いいえ", {2}) + wordEntryBytes("天気", {9}) +
                             wordEntryBytes("天", {3}));
}

TEST_F(WordIndexTest, FramingMatchesAtBothEndsOfTheLine) {
  openWith(wordEntryBytes("ねこ", {}) + wordEntryBytes("すき", {}) + wordEntryBytes("こんにちは", {}));
  // ねこ follows a leading space and すき ends the line with no space after it; both still count as
  // whole words.
  EXPECT_EQ(linkSentenceToWords(files, 3, " ねこ が すき"), 0);
  EXPECT_EQ(linkSentenceToWords(files, 4, "こんにちわ"), 0);
  EXPECT_EQ(indexFile(),
            wordEntryBytes("ねこ", {3}) + wordEntryBytes("すき", {3}) + wordEntryBytes("こんにちは", {}));
}

TEST_F(WordIndexTest, WordTwiceInTheSentenceGetsTheNumberOnce) {
  openWith(wordEntryBytes("ねこ", {2}));
  EXPECT_EQ(linkSentenceToWords(files, 7, "ねこ と ねこ だ"), 0);
  EXPECT_EQ(indexFile(), wordEntryBytes("ねこ", {2, 7}));
}

// The slot rule: the first slot that is empty or equal; a full list drops its oldest.
TEST_F(WordIndexTest, SlotRule) {
  struct Case {
    const char* what;
    Numbers before;
    std::uint16_t number;
    Numbers after;
  };
  // Lists run in order of arrival, not by value: linking 1 to a full 2..11 drops 2 and puts 1
  // last.
  const Case cases[] = {
      {"empty entry", {}, 7, {7}},
      {"appended as newest", {4, 5, 6}, 9, {4, 5, 6, 9}},
      {"already there", {4, 5, 6}, 5, {4, 5, 6}},
      {"full list drops the oldest", range(1, 10), 11, range(2, 11)},
      {"full list already holding it", range(1, 10), 5, range(1, 10)},
      {"dropped number comes back newest", range(2, 11), 1,
       {3, 4, 5, 6, 7, 8, 9, 10, 11, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openWith(wordEntryBytes("ねこ", c.before));
    // Reset for each case, since the file system is shared by the whole loop.
    fileSystem.writeCount = 0;
    EXPECT_EQ(linkSentenceToWords(files, c.number, "ねこ が すき"), 0);
    EXPECT_EQ(indexFile(), wordEntryBytes("ねこ", c.after));
    // A number already present leaves the entry as it was, and nothing is written back.
    EXPECT_EQ(fileSystem.writeCount, c.before == c.after ? 0 : 1);
  }
}

TEST_F(WordIndexTest, ShortRewriteStopsTheScan) {
  openWith(wordEntryBytes("ねこ", {1}) + wordEntryBytes("が", {}) + wordEntryBytes("すき", {2}) +
           wordEntryBytes("だよ", {3}));
  // The second write is the one for が. ねこ, written before it, keeps its new number: a failure does
  // not undo earlier entries.
  fileSystem.planFaults("pwrite:2:eio");
  EXPECT_EQ(linkSentenceToWords(files, 9, "ねこ が すき だよ"), -1);
  EXPECT_EQ(entryAt(0), wordEntryBytes("ねこ", {1, 9}));
  EXPECT_EQ(entryAt(1), wordEntryBytes("が", {}));
  EXPECT_EQ(fileSystem.writeCount, 2); // すき and だよ are never reached
  EXPECT_EQ(entryAt(2), wordEntryBytes("すき", {2}));
  EXPECT_EQ(entryAt(3), wordEntryBytes("だよ", {3}));
}

TEST(SegmentationTest, KnownWordsAreTheIndexEntriesOfExactlyThatWord) {
  MemoryLearningFiles memory;
  LearningFiles& files = memory.open("", wordEntryBytes("いいえ", {1}) + wordEntryBytes("ねこ", {2}) +
                                             wordEntryBytes("つばきせんぱい", {3}));
  const std::string text = "ねこねこいいつばきせんぱい";
  const TextSpan spans[] = {{0, 4}, {4, 4}, {8, 4}, {12, 14}, {12, 6}, {0, 26}};
  std::uint8_t known[6] = {9, 9, 9, 9, 9, 9};
  memory.fileSystem.readCount = 0;
  ASSERT_EQ(findKnownWords(files, text.c_str(), spans, 6, known), 0);
  EXPECT_EQ(std::vector<int>(known, known + 6), (std::vector<int>{1, 1, 0, 1, 0, 0}));
  EXPECT_EQ(memory.fileSystem.readCount, 2) << "one fill of the scan buffer, then the end";
  ASSERT_EQ(findKnownWords(files, text.c_str(), spans, 3, known), 0);
  EXPECT_EQ(memory.fileSystem.readCount, 2) << "the same line again: answered from the first pass";
  memory.fileSystem.planFaults("pread:1:eio");
  const std::string other = "いぬ" + text;
  EXPECT_EQ(findKnownWords(files, other.c_str(), spans, 6, known), -1);
}

} // namespace

// The one pass of the word index (look the candidates up, link the line, keep each
// candidate's first entry as linked) against the record-by-record reference: link, then
// one lookup per candidate. On random and damaged indexes, read whole or in short reads,
// the results, the kept entries, the files and the writes must be the same, and so must
// a word looked up alone (findWordEntry); a failed read is an error, not "not found".

namespace {

constexpr int kEntriesPerRead = kScanBufferSize / kWordEntrySize;

// Pieces that share their first bytes, so that keys collide and near misses abound:
// ASCII, kana that all begin with 0x82, and a kanji.
const char* const kPieces[] = {"a", "ab", "abc", "\x82\xa0", "\x82\xa2", "\x82\xa0\x82\xa2",
                               "\x88\x9f"};

struct IndexMaker {
  std::mt19937 random;
  std::vector<std::string> words; // the words the index holds, as compared

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

  std::string word() {
    std::string text;
    const int pieces = 1 + below(3);
    for (int i = 0; i < pieces; ++i) text += kPieces[below(7)];
    return text;
  }

  // An entry as damaged files hold them: the same word twice, an empty word, a word with
  // a space, bytes after the NUL, a field without a NUL, full slot lists.
  std::string entry() {
    std::string field;
    switch (below(12)) {
      case 0:
        field = words.empty() ? word() : held();
        break;
      case 1: field = ""; break;
      case 2: field = word() + " " + word(); break;
      case 3: field = std::string(kWordFieldSize, 'a').replace(0, 3, word().substr(0, 3)); break;
      default: field = word(); break;
    }
    field = field.substr(0, kWordFieldSize);
    words.push_back(field.substr(0, kMaxWordLength).c_str());
    std::vector<std::uint16_t> numbers;
    const int count = below(4) == 0 ? kSentenceSlots : below(kSentenceSlots + 1);
    for (int slot = 0; slot < count; ++slot) {
      numbers.push_back(static_cast<std::uint16_t>(1 + slot * 4 + below(4)));
    }
    std::string bytes = wordEntryBytes(field, numbers);
    if (field.size() < kWordFieldSize) bytes.replace(0, field.size(), field);
    // A byte behind the NUL, right behind it or anywhere up to the end of the field.
    if (below(6) == 0 && field.size() + 1 < kWordFieldSize) {
      const int after = static_cast<int>(field.size()) + 1;
      bytes[static_cast<std::size_t>(after + below(kWordFieldSize - after))] = 'z';
    }
    return bytes;
  }

  std::string index(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += entry();
    return bytes;
  }

  // A word the index holds already.
  std::string held() {
    return words[static_cast<std::size_t>(below(static_cast<int>(words.size())))];
  }

  // A word to look up: one the index holds, one of its beginnings or extensions, or new.
  std::string candidate() {
    if (words.empty() || below(4) == 0) return word();
    std::string text = held();
    if (below(3) == 0 && !text.empty()) text.pop_back();
    if (below(3) == 0) text += "a";
    return text;
  }

  // A line of words from the index and new ones; sometimes with a leading space or two
  // spaces in a row, which no word of a normalized line has but a damaged entry can match.
  std::string sentence() {
    std::string text = below(5) == 0 ? " " : "";
    const int count = below(9);
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += below(10) == 0 ? "  " : " ";
      text += candidate();
    }
    return text.substr(0, kSentenceRecordSize);
  }
};

std::string entryBytes(const WordEntry& entry) {
  unsigned char bytes[kWordEntrySize];
  encodeWordEntry(entry, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), kWordEntrySize);
}

// Entry counts that put matches at the edges of a read, and small ones.
int entryCount(IndexMaker& maker) {
  const int edges[] = {0, 1, kEntriesPerRead - 1, kEntriesPerRead, kEntriesPerRead + 1,
                       2 * kEntriesPerRead + 5};
  return maker.below(3) == 0 ? edges[maker.below(6)] : maker.below(60);
}

TEST(IndexPass, AgreesWithLinkingThenLookingUpRecordByRecord) {
  IndexMaker maker{std::mt19937(11), {}};
  for (int trial = 0; trial < 300; ++trial) {
    maker.words.clear();
    const std::string index = maker.index(entryCount(maker));
    MemoryLearningFiles pass;
    MemoryLearningFiles reference;
    pass.open("", index);
    reference.open("", index);
    if (trial % 3 == 0) pass.fileSystem.readLimit = kWordEntrySize + maker.below(3000);

    for (int line = 0; line < 3; ++line) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", line " << line);
      std::string sentence = maker.sentence();
      sentence.resize(136, '\0');
      std::vector<std::string> words;
      const int count = maker.below(kMaxCandidates + 1);
      for (int i = 0; i < count; ++i) {
        words.push_back(i > 0 && maker.below(5) == 0 ? words.back() : maker.candidate());
      }
      // A word without a NUL in its 22 bytes, anywhere among them.
      if (count > 0 && maker.below(6) == 0) {
        words[static_cast<std::size_t>(maker.below(count))] = std::string(kWordFieldSize, 'a');
      }
      const char* pointers[kMaxCandidates];
      for (int i = 0; i < count; ++i) pointers[i] = words[static_cast<std::size_t>(i)].c_str();
      // 0 links nothing (a full BUN.DAT); small numbers are often held already.
      const int kind = maker.below(15);
      const auto number = static_cast<std::uint16_t>(
          kind < 3 ? 0 : kind < 7 ? 1 + maker.below(kMaxSentences) : 1 + maker.below(40));

      CandidateEntries found;
      CandidateEntries expected;
      pass.fileSystem.writeCount = reference.fileSystem.writeCount = 0;
      ASSERT_EQ(lookUpCandidates(pass.files, pointers, count, number, sentence.c_str(), found), 0);
      ASSERT_EQ(referenceLookUpCandidates(reference.files, pointers, count, number,
                                          sentence.c_str(), expected),
                0);
      ASSERT_EQ(pass.index(), reference.index());
      EXPECT_EQ(pass.fileSystem.writeCount, reference.fileSystem.writeCount);
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(found.known[i], expected.known[i]) << "word " << i << " " << pointers[i];
        if (found.known[i] == 1) {
          EXPECT_EQ(entryBytes(found.entries[i]), entryBytes(expected.entries[i]));
        }
        // One word alone, as findWordEntry looks it up, on the linked index.
        WordEntry entry;
        WordEntry expectedEntry;
        const int known = findWordEntry(pass.files, pointers[i], entry);
        ASSERT_EQ(known, referenceFindWordEntry(reference.files, pointers[i], expectedEntry));
        if (known == 1) {
          EXPECT_EQ(entryBytes(entry), entryBytes(expectedEntry));
        }
      }
    }
  }
}

// A match in the last entry of a read, in the first of the next, and in the last entry of
// the index, for a lookup alone, for a lookup with linking, and for linking alone.
TEST(IndexPass, MatchesAtTheEdgesOfARead) {
  for (const int at : {kEntriesPerRead - 1, kEntriesPerRead, 2 * kEntriesPerRead - 1}) {
    SCOPED_TRACE(at);
    std::string before;
    for (int i = 0; i < at; ++i) before += wordEntryBytes(std::to_string(i) + "w", {});
    const std::string unlinked = before + wordEntryBytes("ねこ", {3});
    const std::string linked = before + wordEntryBytes("ねこ", {3, 7});
    const char* words[] = {"ねこ", "いぬ"};
    for (const std::uint16_t number : {0, 7}) {
      SCOPED_TRACE(number);
      MemoryLearningFiles pass;
      pass.open("", unlinked);
      CandidateEntries found;
      ASSERT_EQ(lookUpCandidates(pass.files, words, 2, number, "ねこ が すき", found), 0);
      EXPECT_EQ(found.known[0], 1);
      EXPECT_EQ(found.known[1], 0);
      const std::string& expected = number == 0 ? unlinked : linked;
      EXPECT_EQ(entryBytes(found.entries[0]), expected.substr(expected.size() - kWordEntrySize));
      EXPECT_EQ(pass.index(), expected);
    }
    MemoryLearningFiles link;
    link.open("", unlinked);
    WordEntry entry;
    EXPECT_EQ(findWordEntry(link.files, "ねこ", entry), 1);
    EXPECT_EQ(linkSentenceToWords(link.files, 7, "ねこ が すき"), 0);
    EXPECT_EQ(link.index(), linked);
    EXPECT_EQ(link.fileSystem.writeCount, 1);
  }
}

TEST(IndexPass, KeepsTheFirstEntryAsLinkedAndLeavesReservedBytesAlone) {
  std::string damaged = wordEntryBytes("ねこ", {3});
  damaged[kWordEntrySize - 1] = 'r'; // reserved bytes that should be zero stay as they are
  MemoryLearningFiles pass;
  pass.open("", wordEntryBytes("いぬ", {1}) + damaged + wordEntryBytes("ねこ", {5}));
  const char* words[] = {"ねこ", "すき", "いぬ"};
  CandidateEntries found;
  ASSERT_EQ(lookUpCandidates(pass.files, words, 3, 9, "ねこ が すき", found), 0);
  std::string linked = wordEntryBytes("ねこ", {3, 9});
  linked[kWordEntrySize - 1] = 'r';
  EXPECT_EQ(pass.index(), wordEntryBytes("いぬ", {1}) + linked + wordEntryBytes("ねこ", {5, 9}));
  EXPECT_EQ(found.known[0], 1);
  EXPECT_EQ(found.known[1], 0);
  EXPECT_EQ(found.known[2], 1);
  EXPECT_EQ(entryBytes(found.entries[0]), linked);
  EXPECT_EQ(entryBytes(found.entries[2]), wordEntryBytes("いぬ", {1}));
}

// A failed read is an error wherever it happens, never the end of the index, and what was
// linked before it stays linked; a rewrite that falls short ends the pass at once.
TEST(IndexPass, AFailedReadOrAShortRewriteEndsThePassWithAnError) {
  std::string index;
  for (int i = 0; i < 3 * kEntriesPerRead; ++i) {
    index += wordEntryBytes(i % kEntriesPerRead == 0 ? "ねこ" : "いぬいぬ", {});
  }
  const char* words[] = {"すき"};
  for (int failAt = 1; failAt <= 4; ++failAt) {
    SCOPED_TRACE(failAt);
    MemoryLearningFiles pass;
    pass.open("", index);
    const std::string plan = "pread:" + std::to_string(failAt) + ":eio";
    pass.fileSystem.planFaults(plan.c_str());
    CandidateEntries found;
    EXPECT_EQ(lookUpCandidates(pass.files, words, 1, 7, "ねこ が すき", found), -1);
    for (int read = 0; read < 3; ++read) {
      const std::string& entry =
          pass.index().substr(static_cast<std::size_t>(read) * kEntriesPerRead * kWordEntrySize,
                              kWordEntrySize);
      EXPECT_EQ(entry, wordEntryBytes("ねこ", read < failAt - 1 ? std::vector<std::uint16_t>{7}
                                                                 : std::vector<std::uint16_t>{}));
    }
    WordEntry entry;
    pass.fileSystem.planFaults(plan.c_str());
    EXPECT_EQ(findWordEntry(pass.files, "ねこ", entry), failAt == 1 ? -1 : 1);
  }
  for (const char* plan : {"pwrite:2:eio", "pwrite:2:part", "pwrite:2:short"}) {
    SCOPED_TRACE(plan);
    MemoryLearningFiles pass;
    MemoryLearningFiles reference;
    pass.open("", index);
    reference.open("", index);
    for (MemoryLearningFiles* twin : {&pass, &reference}) twin->fileSystem.planFaults(plan);
    CandidateEntries found;
    EXPECT_EQ(lookUpCandidates(pass.files, words, 1, 7, "ねこ が すき", found), -1);
    EXPECT_EQ(referenceLinkSentenceToWords(reference.files, 7, "ねこ が すき"), -1);
    EXPECT_EQ(pass.index(), reference.index());
    EXPECT_EQ(pass.fileSystem.writeCount, 2);
  }
}

// Looking up without linking ends once every word is found; nothing to look up reads
// nothing.
TEST(IndexPass, ALookupAloneStopsAtItsLastFind) {
  std::string index = wordEntryBytes("ねこ", {1}) + wordEntryBytes("すき", {2});
  for (int i = 0; i < 3 * kEntriesPerRead; ++i) index += wordEntryBytes("いぬいぬ", {});
  MemoryLearningFiles pass;
  pass.open("", index);
  const char* words[] = {"すき", "ねこ"};
  CandidateEntries found;
  ASSERT_EQ(lookUpCandidates(pass.files, words, 2, 0, "", found), 0);
  EXPECT_EQ(pass.fileSystem.readCount, 1);
  ASSERT_EQ(lookUpCandidates(pass.files, words, 0, 0, "", found), 0);
  EXPECT_EQ(pass.fileSystem.readCount, 1);
}

// The line as segmentation and normalization leave it: spaces where `split` says (between
// characters of `typed`), each ？ a space, no two spaces in a row, none at the end (one at
// the start stays).
std::string segmentedLine(const std::string& typed, const std::vector<bool>& split) {
  std::string line;
  for (std::size_t at = 0; at < typed.size();) {
    const bool pair = at + 1 < typed.size() && (static_cast<unsigned char>(typed[at]) >= 0x81);
    const std::string character = typed.substr(at, pair ? 2 : 1);
    if (at > 0 && split[at] && !line.empty() && line.back() != ' ') line += ' ';
    if (character == "\x81\x48") {
      if (line.empty() || line.back() != ' ') line += ' ';
    } else {
      line += character;
    }
    at += character.size();
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The pass of findKnownWords over a typed line, then the turn's lookup of the same line
// segmented, against the record-by-record reference: the same answers, files and writes,
// on random and damaged indexes, words held more often than the record keeps, a write
// that falls short; and the turn reads the index no more when the record can answer it.
TEST(IndexPass, ARecordedLinePassAnswersTheTurnAsItsOwnPassWould) {
  IndexMaker maker{std::mt19937(29), {}};
  int answeredFromTheRecord = 0;
  const int trials = 400;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    maker.words.clear();
    std::string index = maker.index(entryCount(maker));
    // A word held more often than the record keeps.
    if (trial % 7 == 0 && !maker.words.empty()) {
      const std::string word = maker.held();
      for (int i = 0; i < 300; ++i) index += wordEntryBytes(word, {static_cast<std::uint16_t>(i % 5 + 1)});
    }
    std::string typed = maker.below(6) == 0 ? "\x81\x48" : "";
    const int pieces = 1 + maker.below(7);
    for (int i = 0; i < pieces; ++i) {
      typed += maker.candidate();
      if (maker.below(6) == 0) typed += "\x81\x48";
    }
    typed = typed.substr(0, kSentenceRecordSize);
    std::vector<bool> split(typed.size() + 1);
    for (std::size_t at = 0; at < split.size(); ++at) split[at] = maker.below(3) == 0;
    const std::string line = segmentedLine(typed, split);
    std::vector<std::string> lineWords;
    for (std::size_t at = 0, end = 0; at <= line.size(); at = end + 1) {
      end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      if (end > at) lineWords.push_back(line.substr(at, end - at));
    }
    std::vector<std::string> words;
    const int count = maker.below(kMaxCandidates + 1);
    for (int i = 0; i < count; ++i) {
      // Mostly words of the line, as the turn's candidates are.
      words.push_back(!lineWords.empty() && maker.below(8) != 0
                          ? lineWords[static_cast<std::size_t>(maker.below(static_cast<int>(lineWords.size())))]
                          : maker.candidate());
    }
    const char* pointers[kMaxCandidates];
    for (int i = 0; i < count; ++i) pointers[i] = words[static_cast<std::size_t>(i)].c_str();
    std::vector<TextSpan> spans;
    for (int i = maker.below(30); i > 0; --i) {
      const int start = maker.below(static_cast<int>(typed.size()) + 1);
      const int length = 1 + maker.below(24);
      if (start + length <= static_cast<int>(typed.size())) {
        spans.push_back({static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(length)});
      }
    }
    const int kind = maker.below(15);
    const auto number = static_cast<std::uint16_t>(
        kind < 3 ? 0 : kind < 7 ? 1 + maker.below(kMaxSentences) : 1 + maker.below(6));

    MemoryLearningFiles pass;
    MemoryLearningFiles reference;
    pass.open("", index);
    reference.open("", index);
    if (trial % 3 == 0) pass.fileSystem.readLimit = kWordEntrySize + maker.below(3000);
    if (trial % 5 == 2) {
      const std::string plan = "pwrite:" + std::to_string(1 + maker.below(3)) + ":eio";
      pass.fileSystem.planFaults(plan.c_str());
      reference.fileSystem.planFaults(plan.c_str());
    }
    std::vector<std::uint8_t> known(spans.size() + 1);
    ASSERT_EQ(findKnownWords(pass.files, typed.c_str(), spans.data(), static_cast<int>(spans.size()),
                             known.data()),
              0);
    for (std::size_t i = 0; i < spans.size(); ++i) {
      WordEntry entry;
      const std::string piece = typed.substr(spans[i].start, spans[i].length);
      EXPECT_EQ(known[i], referenceFindWordEntry(reference.files, piece.c_str(), entry)) << piece;
    }
    const int readsBefore = pass.fileSystem.readCount;
    pass.fileSystem.writeCount = reference.fileSystem.writeCount = 0;
    CandidateEntries found;
    CandidateEntries expected;
    const int result = lookUpLineCandidates(pass.files, pointers, count, number, line.c_str(), found);
    ASSERT_EQ(result, referenceLookUpCandidates(reference.files, pointers, count, number,
                                                line.c_str(), expected))
        << line;
    ASSERT_EQ(pass.index(), reference.index()) << line;
    EXPECT_EQ(pass.fileSystem.writeCount, reference.fileSystem.writeCount);
    if (pass.fileSystem.readCount == readsBefore) ++answeredFromTheRecord;
    if (result < 0) continue;
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(found.known[i], expected.known[i]) << "word " << i << " " << pointers[i];
      if (found.known[i] == 1) {
        EXPECT_EQ(entryBytes(found.entries[i]), entryBytes(expected.entries[i]));
      }
    }
  }
  EXPECT_GT(answeredFromTheRecord, trials / 3);
}

// The record answers the turn that follows its pass and nothing later: once the index is
// written to, or used up by a turn, the lookup reads the index again; words with a space
// and the empty word that the segmented line frames are linked from it too.
TEST(IndexPass, ARecordServesOneTurnAndLinksWhatTheSpacesFrame) {
  const std::string index = wordEntryBytes("ねこ", {1}) + wordEntryBytes("が すき", {}) +
                            wordEntryBytes("", {2}) + wordEntryBytes("すき", {}) +
                            wordEntryBytes(" ねこ", {});
  const std::string typed = "\x81\x48ねこがすき"; // ？ねこがすき
  const std::string line = " ねこ が すき";
  const TextSpan spans[] = {{2, 4}, {6, 2}, {8, 4}, {2, 6}};
  const char* words[] = {"ねこ", "すき", "がす"}; // a candidate is always a piece of the line
  MemoryLearningFiles pass;
  pass.open("", index);
  std::uint8_t known[4];
  ASSERT_EQ(findKnownWords(pass.files, typed.c_str(), spans, 4, known), 0);
  EXPECT_EQ(std::vector<int>(known, known + 4), (std::vector<int>{1, 0, 1, 0}));
  const int reads = pass.fileSystem.readCount;
  CandidateEntries found;
  ASSERT_EQ(lookUpLineCandidates(pass.files, words, 3, 9, line.c_str(), found), 0);
  EXPECT_EQ(pass.fileSystem.readCount, reads);
  EXPECT_EQ(pass.index(), wordEntryBytes("ねこ", {1, 9}) + wordEntryBytes("が すき", {9}) +
                              wordEntryBytes("", {2, 9}) + wordEntryBytes("すき", {9}) +
                              wordEntryBytes(" ねこ", {9}));
  EXPECT_EQ(std::vector<int>(found.known, found.known + 3), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(entryBytes(found.entries[1]), wordEntryBytes("すき", {9}));
  // Used up: the next lookup makes its own pass.
  ASSERT_EQ(lookUpLineCandidates(pass.files, words, 3, 0, line.c_str(), found), 0);
  EXPECT_GT(pass.fileSystem.readCount, reads);
  // An answer to her question appends a new word after the pass of its line: the record
  // takes it in at the end of the index, and the turn still reads nothing.
  ASSERT_EQ(findKnownWords(pass.files, typed.c_str(), spans, 4, known), 0);
  const std::string before = pass.index();
  ASSERT_EQ(appendNewWord(pass.files, "がす", 3), 0);
  const int afterAppend = pass.fileSystem.readCount;
  ASSERT_EQ(lookUpLineCandidates(pass.files, words, 3, 4, "ねこ がす き", found), 0);
  EXPECT_EQ(pass.fileSystem.readCount, afterAppend);
  EXPECT_EQ(found.known[2], 1);
  EXPECT_EQ(entryBytes(found.entries[2]), wordEntryBytes("がす", {3, 4}));
  EXPECT_EQ(pass.index().substr(before.size()), wordEntryBytes("がす", {3, 4}));
  // Any other write to the index ends the record.
  ASSERT_EQ(findKnownWords(pass.files, typed.c_str(), spans, 4, known), 0);
  ASSERT_EQ(linkSentenceToWords(pass.files, 5, "ねこ"), 0);
  const int afterLink = pass.fileSystem.readCount;
  ASSERT_EQ(lookUpLineCandidates(pass.files, words, 3, 0, line.c_str(), found), 0);
  EXPECT_GT(pass.fileSystem.readCount, afterLink);
  // A line whose words do not stand in the typed line in its order is no segmentation of
  // it: what it frames across its words was not looked for, and the turn reads again.
  MemoryLearningFiles other;
  other.open("", wordEntryBytes("a b", {}));
  const TextSpan all[] = {{0, 3}};
  ASSERT_EQ(findKnownWords(other.files, "bxa", all, 1, known), 0);
  ASSERT_EQ(lookUpLineCandidates(other.files, nullptr, 0, 5, "a b", found), 0);
  EXPECT_EQ(other.index(), wordEntryBytes("a b", {5}));
}

} // namespace
