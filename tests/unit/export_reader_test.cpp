// The export reader on texts: a version-2 text is taken only whole, with its end line and
// the counts it states; a version-1 text is taken as it is; the sentences and the entries
// come from one pass, each in its own file.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_round_trip.h"
#include "tests/support/record_bytes.h"

namespace {

const std::string kVersion2 = "kotoba-memory export 2\n";
const std::string kRecords = "s 1 a\ns 2 b\ntail BUN.DAT c\nw 1 a 1\nw 2 b 2\n";
const std::string kEnd = "end 2 sentences 2 entries\n";

// The bytes expected in the sentence file for kRecords: two records, then the tail's "c" appended
// as it is, without being made into a record.
std::string sentences() {
  return sentenceRecordBytes("a") + sentenceRecordBytes("b") + "c";
}
std::string entries() { return wordEntryBytes("a", {1}) + wordEntryBytes("b", {2}); }

// Each text goes through a new harness, and either the problem must begin with the stated words or
// both outputs must match byte for byte.
TEST(ExportReader, AVersionTwoTextIsTakenOnlyWhole) {
  const struct {
    std::string text;
    const char* problem; // "" when the text is taken
  } cases[] = {
      {kVersion2 + kRecords + kEnd, ""},
      {kVersion2 + kRecords + "end  2 sentences   2 entries \r\n\n# kept\n   \n# no line feed", ""},
      {kVersion2 + "s 01 a\ns 2 b\ntail BUN.DAT c\nw 001 a 01 \nw 2 b 2\nend 02 sentences 2 entries\n", ""},
      {"kotoba-memory export 1\n" + kRecords, ""},
      {"kotoba-memory export 1\n" + kRecords.substr(0, kRecords.size() - 1), ""},
      {kVersion2 + kRecords,
       "line 0: the export is incomplete: it has no end line (it ends after line 6, with 2 "
       "sentences and 2 entries)"},
      {kVersion2 + kRecords + "end 2 sentences 2 entries",
       "line 7: the export is incomplete: it ends inside this line, which has no line feed"},
      {kVersion2 + kRecords + "end 2 sent",
       "line 7: the export is incomplete: it ends inside this line"},
      {kVersion2 + kRecords.substr(0, kRecords.size() - 1),
       "line 6: the export is incomplete: it ends inside this line"},
      {"kotoba-memory export 2", "line 1: the export is incomplete: it ends after its first line"},
      {kVersion2 + kRecords + "end 2 sentences\n",
       "line 7: the export is incomplete: its end line is not whole (\"end S sentences E entries\")"},
      {kVersion2 + kRecords + "end 2 sentences 2 entries 3\n",
       "line 7: the export is incomplete: its end line is not whole"},
      {kVersion2 + kRecords + "end 2 sentences 3 entries\n",
       "line 7: the export is incomplete: its end line counts 2 sentences and 3 entries, the "
       "text holds 2 and 2"},
      {kVersion2 + kRecords + "end 3 sentences 2 entries\n",
       "line 7: the export is incomplete: its end line counts 3 sentences"},
      {kVersion2 + kRecords + kEnd + "w 3 c 1\n",
       "line 8: a line after the end line (only blank lines and # lines may follow it)"},
      {kVersion2 + kRecords + kEnd + kEnd, "line 8: a line after the end line"},
      {kVersion2 + "s 1 a\nend 1 sentences 0 entries\ns 2 b\n", "line 4: a line after the end line"},
      {"kotoba-memory export 1\n" + kRecords + kEnd, "line 7: a line that is none of s, w, tail, #"},
      {kVersion2 + "tail MATRIX.DAT x\ns 1 a\nend 1 sentences 0 entries\n",
       "line 3: a sentence after the word entries or the tail"},
      {kVersion2 + "w 1 a\ntail BUN.DAT x\nend 0 sentences 1 entries\n",
       "line 3: a tail out of place"},
      {"kotoba-memory export 3\n", "line 1: not an export of kotoba-memory (its first line is "
                                   "\"kotoba-memory export 2\", or \"kotoba-memory export 1\" in an "
                                   "older export)"},
  };
  for (const auto& c : cases) {
    MemoryToolHarness harness;
    std::string sentencesRead;
    std::string entriesRead;
    const std::string problem = harness.importText(c.text, sentencesRead, entriesRead);
    if (c.problem[0] != '\0') {
      // Only the beginning is compared, so a case may give a shortened message; the full problem
      // and the text are printed when it differs.
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem << "\n" << c.text;
      // For a refused text the two outputs are left unchecked, since a fault near the end may come
      // after records were already delivered.
      continue;
    }
    ASSERT_EQ(problem, "") << c.text;
    EXPECT_EQ(sentencesRead, sentences()) << c.text;
    EXPECT_EQ(entriesRead, entries()) << c.text;
  }
}

// Every keyword, file name and number is taken only whole: a token that begins like one
// and goes on (or stops short) is refused alike in every build. The first three are texts
// an earlier reader took, by reading past the end of the keyword it compared with.
TEST(ExportReader, EveryKeywordIsComparedWhole) {
  const std::string header1 = "kotoba-memory export 1\n";
  const std::string notAnExport = "line 1: not an export of kotoba-memory";
  // Fits only texts that put kRecords between the header and the end line, as that makes the end
  // line number 7.
  const std::string endNotWhole =
      "line 7: the export is incomplete: its end line is not whole (\"end S sentences E entries\")";
  // Stops where the versions part: version 1 goes on with "# or blank", while version 2 names
  // "end" first. Each case adds the rest it expects.
  const std::string noneOf = "line 2: a line that is none of s, w, tail, ";
  // Tokens are tried both too long and too short: "BUN.DATX" and "BUN.DA", or reserved= with nine
  // hex digits and with seven. The first line is just as strict: a trailing space, a second
  // carriage return or a doubled byte order mark makes it no export at all.
  const struct {
    std::string text;
    // Must not be empty here: every text in this table is refused, and an empty string would match
    // the start of any result, even a success.
    std::string problem;
  } cases[] = {
      {"kotoba-memory export 2" + std::string(13, 'X') + "\n" + kRecords + kEnd, notAnExport},
      {kVersion2 + "end 0 sentencesXYZW 0 entries\n",
       "line 2: the export is incomplete: its end line is not whole"},
      {kVersion2 + kRecords + "end 2 sentencesXYZW 2 entries\n", endNotWhole},
      {"kotoba-memory export 1XYZW\n", notAnExport},
      {"kotoba-memory export 2 \n" + kRecords + kEnd, notAnExport},
      {"kotoba-memory export \n", notAnExport},
      {"kotoba-memory export 10\n", notAnExport},
      {"\xEF\xBB\xBF\xEF\xBB\xBFkotoba-memory export 1\n", notAnExport},
      {"kotoba-memory export 2\r\r\n" + kRecords + kEnd, notAnExport},
      {kVersion2 + kRecords + "end 2 sentence 2 entries\n", endNotWhole},
      {kVersion2 + kRecords + "end 2 sentences 2 entriesX\n", endNotWhole},
      {kVersion2 + kRecords + "end 2 sentences 2 entrie\n", endNotWhole},
      {kVersion2 + kRecords + "end 2x sentences 2 entries\n", endNotWhole},
      {kVersion2 + kRecords + "end 2 sentences 2 entries\r\r\n", endNotWhole},
      {kVersion2 + kRecords + "endX 2 sentences 2 entries\n",
       "line 7: a line that is none of s, w, tail, end, # or blank: \"endX\""},
      {kVersion2 + kRecords + "en 2 sentences 2 entries\n", "line 7: a line that is none of"},
      {header1 + "sX 1 a\n", noneOf + "# or blank: \"sX\""},
      {header1 + "w1 a\n", noneOf + "# or blank: \"w1\""},
      {header1 + "s\n", noneOf + "# or blank: \"s\""},
      {header1 + "tails BUN.DAT a\n", noneOf + "# or blank: \"tails\""},
      {header1 + "tail BUN.DATX a\n",
       "line 2: a tail names neither BUN.DAT nor MATRIX.DAT: \"BUN.DATX\""},
      {header1 + "tail BUN.DA a\n", "line 2: a tail names neither BUN.DAT nor MATRIX.DAT: \"BUN.DA\""},
      {header1 + "tail MATRIX.DATA a\n",
       "line 2: a tail names neither BUN.DAT nor MATRIX.DAT: \"MATRIX.DATA\""},
      {header1 + "tail BUN.DAT\n", "line 2: an empty tail"},
      {header1 + "tail MATRIX.DAT \n", "line 2: an empty tail"},
      {header1 + "s 1x a\n", "line 2: sentence number missing or too large: \"1x\""},
      {header1 + "w 1x a\n", "line 2: word entry number missing or too large: \"1x\""},
      {header1 + "w 1 a 4x\n", "line 2: a slot is not a number from 0 to 65535: \"4x\""},
      {header1 + "w 1 a reserved=000000001\n",
       "line 2: reserved= needs 8 hex digits, once, at the end: \"reserved=000000001\""},
      {header1 + "w 1 a reserved=0000000\n", "line 2: reserved= needs 8 hex digits"},
      {header1 + "w 1 a reserved\n", "line 2: a slot is not a number from 0 to 65535: \"reserved\""},
      {header1 + "w 1 a reservedX00000000\n", "line 2: a slot is not a number"},
  };
  for (const auto& c : cases) {
    MemoryToolHarness harness;
    std::string sentencesRead;
    std::string entriesRead;
    const std::string problem = harness.importText(c.text, sentencesRead, entriesRead);
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem << "\n" << c.text;
  }
}

// Cut anywhere, a version-2 export is refused, the one whole size taken; so is the same
// text of version 1 taken at every cut where its lines are whole.
TEST(ExportReader, EveryCutOfAnExportIsRefused) {
  const std::string text = kVersion2 + kRecords + kEnd;
  // Sizes run from 0 to 91 of the 92 bytes, so the whole text itself is not tried. The last cut
  // removes just the final line feed: both counts are there and correct, yet the text must still
  // be refused.
  for (std::size_t size = 0; size < text.size(); ++size) {
    MemoryToolHarness harness;
    std::string sentencesRead;
    std::string entriesRead;
    const std::string problem = harness.importText(text.substr(0, size), sentencesRead, entriesRead);
    EXPECT_NE(problem, "") << size;
    // The header is 23 bytes with its line feed. From size 22 on, its words are complete and the
    // problem must say the export is incomplete; a shorter cut doesn't hold a full first line, so
    // there any problem will do.
    if (size >= kVersion2.size() - 1) {
      EXPECT_NE(problem.find("the export is incomplete"), std::string::npos) << size << ": " << problem;
    }
  }
}

// The entries begin where the sentences stopped, in the same pass: the first line of the
// entries is read once, as an entry.
TEST(ExportReader, TheEntriesGoOnFromWhereTheSentencesStopped) {
  // In the first variant the word line follows the sentence directly, so it is the line that ends
  // the sentence part and must not be lost. In the second, a # line and blank lines stand between
  // the two parts.
  for (const std::string& between : {std::string(), std::string("\n# the entries\n\n")}) {
    MemoryToolHarness harness;
    harness.fileSystem.files["text"] = kVersion2 + "s 1 a" + between + "\nw 1 a 1\nend 1 sentences 1 entries\n";
    const int handle = harness.fileSystem.open("text", FileOpenMode::readOnly);
    // Being static, the same reader serves both rounds of the loop, so start() has to clear what
    // the first round left. Otherwise the counts checked below would reach 2 in the second round.
    static ExportReader reader;
    // Each part writes to its own string, so a record delivered to the wrong part shows up in the
    // byte comparisons.
    RecordString sentenceBytes;
    RecordString entryBytes;
    // The calls go in this order: start() on the open handle, then the sentences, then the
    // entries. A failed ASSERT leaves the test at once, as the later steps depend on the earlier
    // ones.
    ASSERT_EQ(reader.start(harness.fileSystem, handle, MemoryToolHarness::decoder()), ExportRead::done);
    ASSERT_EQ(reader.read(ExportPart::sentences, &sentenceBytes), ExportRead::done);
    EXPECT_EQ(sentenceBytes.bytes, sentenceRecordBytes("a"));
    // Still 0 even when the word line came right after the sentence: reaching that line does not
    // count it as an entry.
    EXPECT_EQ(reader.counts().entries, 0);
    ASSERT_EQ(reader.read(ExportPart::entries, &entryBytes), ExportRead::done) << reader.problem().text;
    EXPECT_EQ(entryBytes.bytes, wordEntryBytes("a", {1}));
    // The sentence count must survive the reading of the entries, because the end line states both
    // numbers.
    EXPECT_EQ(reader.counts().sentences, 1);
    EXPECT_EQ(reader.counts().entries, 1);
    // Asked only after both parts are read, when the end line's 1 and 1 can be held against the
    // totals.
    EXPECT_TRUE(reader.checkedWhole());
    // The test opened the handle itself, so it closes it here, once the reader has finished with
    // it.
    harness.fileSystem.close(handle);
  }
}

} // namespace
