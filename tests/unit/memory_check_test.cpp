// kotoba-memory check on bytes: each kind of damage is reported once with its record, in
// the order of the records; every repeated word is named with its first record, whether
// the candidates fit one pass or the search is split, and a search that cannot be split
// ends with its message; a failed read is an error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "memory_tool/memory_check.h"
#include "tests/support/memory_round_trip.h"
#include "tests/support/record_bytes.h"

namespace {

std::string withByte(std::string bytes, std::size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

struct CheckCase {
  const char* name;
  std::string sentences;
  std::string entries;
  const char* finding;
};

// Each damaged pair reports exactly its one finding.
void expectEachFinding(const std::vector<CheckCase>& cases) {
  for (const CheckCase& c : cases) {
    MemoryToolHarness harness;
    harness.setPair(c.sentences, c.entries);
    EXPECT_EQ(checkMemory(harness.tool), kStatusFound) << c.name;
    EXPECT_EQ(harness.output.bytes, std::string(c.finding) + "\n") << c.name;
  }
}

TEST(MemoryCheck, ReportsEachKindOfDamageOnceWithItsRecord) {
  const std::string s = seedSentences();
  const std::string e = seedEntries();
  std::string many;
  for (int i = 0; i < kMaxSentences + 1; ++i) many += sentenceRecordBytes("うん");
  const std::vector<CheckCase> cases = {
      {"torn sentence", s + "abc", e, "BUN.DAT record 4: incomplete, 3 of 68 bytes (cut at the next start of talk)"},
      {"torn entry", s, e + std::string(45, 'x'), "MATRIX.DAT record 3: incomplete, 45 of 46 bytes (cut at the next start of talk)"},
      {"past the end", s, e + wordEntryBytes("ねこ", {2, 4}), "MATRIX.DAT record 3: slot 2 holds sentence 4, past the last sentence (3)"},
      {"gap", s, e + wordEntryBytes("ねこ", {1, 0, 2}), "MATRIX.DAT record 3: slot 2 is empty but slot 3 is not"},
      {"twice", s, e + wordEntryBytes("ねこ", {1, 2, 1}), "MATRIX.DAT record 3: sentence 1 twice (slots 1 and 3)"},
      {"reserved", s, withByte(e, 46 + 44, 7), "MATRIX.DAT record 2: reserved bytes are not zero"},
      {"empty word", s, e + wordEntryBytes("", {1}), "MATRIX.DAT record 3: empty word"},
      {"duplicate word", s, e + wordEntryBytes("いぬ", {}) + wordEntryBytes("はい", {3}),
       "MATRIX.DAT record 4: the word of record 1 again"},
      {"word without NUL", s, e + wordEntryBytes("abcdefghijklmnopqrstuv", {1}),
       "MATRIX.DAT record 3: the word field has no NUL"},
      {"invalid sentence", s + sentenceRecordBytes("ね\x82 こ"), e,
       "BUN.DAT record 4: the sentence is not valid Shift-JIS at byte 3 (\\x82)"},
      {"unassigned code", s + sentenceRecordBytes("ね\x85\x40"), e,
       "BUN.DAT record 4: the sentence is not valid Shift-JIS at byte 3 (\\x85)"},
      {"invalid word", s, e + wordEntryBytes("ね\x1B", {1}), "MATRIX.DAT record 3: the word is not valid Shift-JIS at byte 3 (\\x1B)"},
      {"after a sentence's NUL", withByte(s, 68 + 30, 'z'), e, "BUN.DAT record 2: non-zero bytes after the end of the sentence"},
      {"a sentence's last byte", withByte(s, 68 + 67, 'z'), e, "BUN.DAT record 2: non-zero bytes after the end of the sentence"},
      {"after a word's NUL", s, withByte(e, 20, 1), "MATRIX.DAT record 1: non-zero bytes after the end of the word"},
      {"empty sentence", s + sentenceRecordBytes(""), e, "BUN.DAT record 4: empty sentence (it matches every line)"},
      {"beyond 40000", many, "", "BUN.DAT record 40001: past the 40000 sentences that talk reads"},
  };
  expectEachFinding(cases);
  // Sound text that a reader taking bytes apart from characters would misread: a
  // half-width katakana before a lead byte, a trail byte that is a backslash (ソ is
  // 0x83 0x5C), a double-byte space, a word of 21 bytes.
  MemoryToolHarness clean;
  clean.setPair(s + sentenceRecordBytes("\xB1\x82\xA0 ソ\\A\x81\x40"),
                e + wordEntryBytes("\xB1ソ", {4}) + wordEntryBytes("abcdefghijklmnopqrstu", {1}));
  EXPECT_EQ(checkMemory(clean.tool), kStatusSuccess);
  EXPECT_EQ(clean.output.bytes, "");
}

// Damage in the places of an entry that are easy to miss (the last two slots, slots far
// apart, the last reserved byte, a lead byte at the end of a word) comes out as above.
TEST(MemoryCheck, DamageAnywhereInAnEntryIsFound) {
  std::string s = seedSentences();
  for (int i = 0; i < 12; ++i) s += sentenceRecordBytes("うん"); // 15 sentences
  const std::string e = seedEntries();
  const std::vector<CheckCase> cases = {
      {"past the end in slot 10", s, e + wordEntryBytes("ねこ", {1, 2, 3, 4, 5, 6, 7, 8, 9, 16}),
       "MATRIX.DAT record 3: slot 10 holds sentence 16, past the last sentence (15)"},
      {"past the end in slot 9", s, e + wordEntryBytes("ねこ", {1, 2, 3, 4, 5, 6, 7, 8, 16, 9}),
       "MATRIX.DAT record 3: slot 9 holds sentence 16, past the last sentence (15)"},
      {"twice in slots 9 and 10", s, e + wordEntryBytes("ねこ", {1, 2, 3, 4, 5, 6, 7, 8, 9, 9}),
       "MATRIX.DAT record 3: sentence 9 twice (slots 9 and 10)"},
      {"twice in slots 2 and 10", s, e + wordEntryBytes("ねこ", {1, 2, 3, 4, 5, 6, 7, 8, 9, 2}),
       "MATRIX.DAT record 3: sentence 2 twice (slots 2 and 10)"},
      {"twice in slots 1 and 9", s, e + wordEntryBytes("ねこ", {1, 2, 3, 4, 5, 6, 7, 8, 1}),
       "MATRIX.DAT record 3: sentence 1 twice (slots 1 and 9)"},
      {"twice in slots 4 and 8", s, e + wordEntryBytes("ねこ", {1, 2, 3, 4, 5, 6, 7, 4}),
       "MATRIX.DAT record 3: sentence 4 twice (slots 4 and 8)"},
      {"gap before slot 10", s, e + wordEntryBytes("ねこ", {1, 2, 3, 4, 5, 6, 7, 8, 0, 9}),
       "MATRIX.DAT record 3: slot 9 is empty but slot 10 is not"},
      {"gap before slot 9", s, e + wordEntryBytes("ねこ", {1, 2, 3, 4, 5, 6, 7, 0, 8}),
       "MATRIX.DAT record 3: slot 8 is empty but slot 9 is not"},
      {"last reserved byte", s, withByte(e, 46 + 45, 1), "MATRIX.DAT record 2: reserved bytes are not zero"},
      {"lead byte at the end of a word", s, e + wordEntryBytes("ね\x82", {1}),
       "MATRIX.DAT record 3: the word is not valid Shift-JIS at byte 3 (\\x82)"},
  };
  expectEachFinding(cases);
  MemoryToolHarness full;
  full.setPair(s, e + wordEntryBytes("ねこ", {1, 2, 3, 4, 5, 6, 7, 8, 9, 15}));
  EXPECT_EQ(checkMemory(full.tool), kStatusSuccess);
  EXPECT_EQ(full.output.bytes, "");
}

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Many words, a few of them twice or three times: every repetition and nothing else,
// whichever buckets the hashes share, also when the candidates must be compared in
// several passes.
TEST(MemoryCheck, FindsEveryRepeatedWordAmongMany) {
  std::string entries;
  std::vector<std::string> expected;
  std::vector<int> recordOf;
  for (int i = 0; i < 100000; ++i) {
    entries += wordEntryBytes("w" + std::to_string(i), {});
    recordOf.push_back(static_cast<int>(entries.size() / 46));
    if (i % 20000 == 19999) {
      for (const int first : {7, i / 3}) {
        entries += wordEntryBytes("w" + std::to_string(first), {});
        expected.push_back("MATRIX.DAT record " + std::to_string(entries.size() / 46) +
                           ": the word of record " + std::to_string(recordOf[first]) + " again");
      }
    }
  }
  std::sort(expected.begin(), expected.end());
  for (const int limit : {kCandidateLimit, 16}) {
    MemoryToolHarness harness;
    harness.setPair(seedSentences(), entries);
    EXPECT_EQ(checkMemory(harness.tool, limit), kStatusFound);
    EXPECT_EQ(sortedLines(harness.output.bytes), expected) << "limit " << limit;
  }
}

// Words repeated a few times among others: a search whose candidates fit names the first
// record of each word, in record order; a search split many times names the same, in
// the order of its passes.
TEST(MemoryCheck, ASplitSearchFindsWhatOnePassFinds) {
  for (const int vocabulary : {5, 40, 2000}) {
    std::mt19937 random(static_cast<unsigned>(vocabulary));
    std::string entries;
    std::map<std::string, int> firstRecord;
    std::string expected;
    for (int record = 1; record <= 3000; ++record) {
      const int pick = static_cast<int>(random() % static_cast<unsigned>(vocabulary + 1));
      const std::string word = pick == vocabulary ? "" : "w" + std::to_string(pick);
      entries += wordEntryBytes(word, {});
      if (word.empty()) continue;
      const auto [first, isNew] = firstRecord.emplace(word, record);
      if (!isNew) {
        expected += "MATRIX.DAT record " + std::to_string(record) + ": the word of record " +
                    std::to_string(first->second) + " again\n";
      }
    }
    std::string empties;
    for (std::size_t at = 0; at < entries.size(); at += 46) {
      if (entries[at] == '\0') {
        empties += "MATRIX.DAT record " + std::to_string(at / 46 + 1) + ": empty word\n";
      }
    }
    MemoryToolHarness whole;
    whole.setPair(seedSentences(), entries);
    EXPECT_EQ(checkMemory(whole.tool), kStatusFound);
    EXPECT_EQ(whole.output.bytes, empties + expected) << vocabulary << " words";
    MemoryToolHarness split;
    split.setPair(seedSentences(), entries);
    EXPECT_EQ(checkMemory(split.tool, 4), kStatusFound);
    EXPECT_EQ(sortedLines(split.output.bytes), sortedLines(empties + expected)) << vocabulary << " words";
  }
}

// One word thousands of times is one candidate: each repetition names the first record.
TEST(MemoryCheck, AWordRepeatedThousandsOfTimes) {
  std::string entries = seedEntries();
  std::string expected;
  for (int record = 3; record <= 6002; ++record) {
    entries += wordEntryBytes("はい", {});
    expected += "MATRIX.DAT record " + std::to_string(record) + ": the word of record 1 again\n";
  }
  MemoryToolHarness harness;
  harness.setPair(seedSentences(), entries);
  EXPECT_EQ(checkMemory(harness.tool), kStatusFound);
  EXPECT_EQ(harness.output.bytes, expected);
}

// Different words that share the bits the split goes by can never be split apart: more
// of them than the table holds end the search with its message, not a loop without end.
TEST(MemoryCheck, TooManyWordsSharingTheirHashesAreAnError) {
  std::unordered_map<std::uint32_t, std::string> wordOfBits;
  std::string first;
  std::string second;
  for (int i = 0; i < (1 << 22) && second.empty(); ++i) {
    const std::string word = "w" + std::to_string(i);
    const auto bits = static_cast<std::uint32_t>(
        wordHash(reinterpret_cast<const unsigned char*>(word.data()), static_cast<int>(word.size())) >> 32);
    const auto [known, isNew] = wordOfBits.emplace(bits, word);
    if (!isNew) {
      first = known->second;
      second = word;
    }
  }
  ASSERT_FALSE(second.empty());
  const std::string entries = wordEntryBytes(first, {1}) + wordEntryBytes(second, {2});
  MemoryToolHarness tableOfOne;
  tableOfOne.setPair(seedSentences(), entries);
  EXPECT_EQ(checkMemory(tableOfOne.tool, 1), kStatusError);
  EXPECT_EQ(tableOfOne.errorOutput.bytes,
            "kotoba-memory: too many different words of MATRIX.DAT share their hashes to be compared\n");
  MemoryToolHarness tableOfTwo;
  tableOfTwo.setPair(seedSentences(), entries);
  EXPECT_EQ(checkMemory(tableOfTwo.tool, 2), kStatusSuccess);
  EXPECT_EQ(tableOfTwo.output.bytes, "");
}

// A read that fails anywhere (the sentences, the entries, the pass that compares the
// words) is an error, never a clean or partial report, and names the file it failed in.
TEST(MemoryCheck, AFailedReadIsAnError) {
  const std::string entries = seedEntries() + wordEntryBytes("はい", {1});
  int sentenceFailures = 0;
  int indexFailures = 0;
  for (unsigned long call = 1;; ++call) {
    MemoryToolHarness harness;
    harness.setPair(seedSentences(), entries);
    harness.fileSystem.planFaults(("pread:" + std::to_string(call) + ":eio").c_str());
    const int status = checkMemory(harness.tool);
    if (harness.fileSystem.calls(kFaultPread) < call) {
      EXPECT_EQ(status, kStatusFound);
      break;
    }
    EXPECT_EQ(status, kStatusError) << "read " << call;
    const std::string& errors = harness.errorOutput.bytes;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    if (errors.find("cannot read MATRIX.DAT") != std::string::npos) {
      ++indexFailures;
    } else {
      EXPECT_NE(errors.find("cannot read BUN.DAT"), std::string::npos) << "read " << call;
      EXPECT_EQ(indexFailures, 0) << "read " << call; // BUN.DAT is read first
      ++sentenceFailures;
    }
  }
  EXPECT_GE(sentenceFailures, 1);
  EXPECT_GE(indexFailures, 2); // the scan of the entries and the words compared
}

} // namespace
