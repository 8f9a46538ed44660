/*
 * Runs makeDictionary against an in-memory file system, a scripted console and a fixed clock, then
 * compares the status, the whole console text and the files left behind. The cases follow a
 * replacement in order: the lock on the memory, the question when both files exist, the temporary
 * files, the PAIR.NEW marker, then the renames of MATRIX.DAT and BUN.DAT. Failures before the
 * marker is whole must leave the old pair, while a rename pending after it is finished by the next
 * start, which is why openLearningFiles is exercised here too. Each run builds its own file system
 * and console, so only the constants and the clock are shared.
 */
#include "seeddict/seed_dictionary.h"

#include <gtest/gtest.h>

#include <string>

#include "learning/learning_files.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_console.h"
#include "tests/support/record_bytes.h"

namespace {

FixedClock seedingClock; // names the backups of the replaced pairs

const std::string kNotice = "\nファイルが既に存在しています。\n上書きしますか？(y/n)>";
const std::string kSuccess = "Making of a dictionary was successful\n";

// Each failure message is followed by the English line: file, reason, fix.
const std::string kOpenFix = " - make this folder and the file writable, then run seeddict again\n";
// Expected after every failed write, sync or rename, so an input/output error carries this advice
// as well as a full disk.
const std::string kWriteFix = " - free some space, then run seeddict again\n";
const std::string kInUse =
    "FILE open error (the dictionary is in use)\n%s: in use by another talk - end the other talk "
    "or seeddict on this memory, then run seeddict again\n";

// Works on a copy of the template, so kInUse keeps its %s for the next call. The placeholder must
// be there: with none, find gives npos and replace throws.
std::string inUse(const std::string& file) {
  std::string text = kInUse;
  return text.replace(text.find("%s"), 2, file);
}

TEST(SeedDictionary, FreshFilesHoldTheExactSeedBytes) {
  MemoryFileSystem fs;
  ScriptedConsole console;
  EXPECT_EQ(makeDictionary(fs, console, seedingClock), 0);
  EXPECT_EQ(console.text, kSuccess);

  const std::string& sentences = fs.files["BUN.DAT"];
  // 544 is 8 records of 68 bytes. This is an ASSERT because the substr calls below throw when they
  // start past the end; the last one starts at 7 * 68 = 476.
  ASSERT_EQ(sentences.size(), 544u);
  EXPECT_EQ(sentences.substr(0, 68), sentenceRecordBytes("\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd"));
  EXPECT_EQ(sentences.substr(68, 68), sentenceRecordBytes("なにか 用なの \x81\x48"));
  EXPECT_EQ(sentences.substr(5 * 68, 68), sentenceRecordBytes("そう\x81\x48"));
  EXPECT_EQ(sentences.substr(7 * 68, 68), sentenceRecordBytes("一号艇の船長さん"));

  const std::string& index = fs.files["MATRIX.DAT"];
  // 2806 is 61 entries of 46 bytes, so the last entry, number 60, starts at 2760.
  ASSERT_EQ(index.size(), 2806u);
  EXPECT_EQ(index.substr(0, 46), wordEntryBytes("よい", {4, 5, 6}));
  EXPECT_EQ(index.substr(7 * 46, 46), wordEntryBytes("はい", {4, 5, 6, 7}));
  EXPECT_EQ(index.substr(10 * 46, 46), wordEntryBytes("こんにちは", {1, 2, 3}));
  EXPECT_EQ(index.substr(12 * 46, 46), wordEntryBytes("こうた", {8}));
  EXPECT_EQ(index.substr(31 * 46, 46), wordEntryBytes("つばきこうたせんぱい", {8}));
  EXPECT_EQ(index.substr(60 * 46, 46), wordEntryBytes("椿先輩", {8}));
  // Every sentence number points at one of the eight records.
  for (std::size_t e = 0; e < 61; ++e) {
    for (std::size_t s = 0; s < 10; ++s) {
      // Sentence numbers are stored low byte first, ten to an entry from offset 22, so slot 9 lies
      // at offsets 40 and 41. Without the cast to unsigned char, a byte of 0x80 or more could turn
      // negative and spoil the combined number.
      const auto lo = static_cast<unsigned char>(index[e * 46 + 22 + 2 * s]);
      const auto hi = static_cast<unsigned char>(index[e * 46 + 23 + 2 * s]);
      // The shift binds tighter than the or, so this is lo | (hi << 8). Only the upper bound is
      // checked: a slot holding 0 passes too.
      EXPECT_LE(lo | hi << 8, 8);
    }
  }
}

// One scripted answer and its outcome. The status and the replacement are separate: refusing with
// n is a normal end with status 0 and the old files kept, while input that runs out before an
// answer gives status 1.
struct AnswerCase {
  const char* name;
  std::string keys;
  int status;
  bool replaced;
  // The question is printed before each key is read, line ends included. For "x\ny\n" it appears
  // before x, before the line end and before y, which makes 3.
  int notices;
};

class OverwriteQuestion : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(OverwriteQuestion, AsksUntilYesOrNo) {
  const AnswerCase& c = GetParam();
  MemoryFileSystem fs;
  fs.files["BUN.DAT"] = "old sentences";
  fs.files["MATRIX.DAT"] = "old index";
  ScriptedConsole console(c.keys);
  EXPECT_EQ(makeDictionary(fs, console, seedingClock), c.status);
  std::string expected;
  for (int i = 0; i < c.notices; ++i) expected += kNotice;
  if (c.replaced) expected += kSuccess;
  EXPECT_EQ(console.text, expected);
  // The old texts are 13 and 9 bytes long, so the sizes alone tell an untouched file from a seeded
  // one.
  EXPECT_EQ(fs.files["BUN.DAT"].size(), c.replaced ? 544u : 13u);
  EXPECT_EQ(fs.files["MATRIX.DAT"].size(), c.replaced ? 2806u : 9u);
}

// The first y or n in either case decides, so the rest of "yes" brings no further question. The
// name field becomes part of the test name, so it must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(
    SeedDictionary, OverwriteQuestion,
    ::testing::Values(AnswerCase{"LowerY", "y\n", 0, true, 1},
                      AnswerCase{"UpperY", "Y\n", 0, true, 1},
                      AnswerCase{"Yes", "yes\n", 0, true, 1},
                      AnswerCase{"LowerN", "n\n", 0, false, 1},
                      AnswerCase{"No", "no\n", 0, false, 1},
                      AnswerCase{"OtherLetterAsksForItAndForTheLineEnd", "x\ny\n", 0, true, 3},
                      AnswerCase{"EmptyLineAsksAgain", "\nn\n", 0, false, 2},
                      AnswerCase{"InputEndsUnanswered", "x\n", 1, false, 3}),
    [](const ::testing::TestParamInfo<AnswerCase>& test) { return std::string(test.param.name); });

// The question depends on both files being present. With either one alone the console has no keys
// to give, and the run must still succeed and write the full pair over the lone file.
TEST(SeedDictionary, OneExistingFileIsReplacedWithoutAQuestion) {
  for (const char* present : {"BUN.DAT", "MATRIX.DAT"}) {
    MemoryFileSystem fs;
    fs.files[present] = "old";
    ScriptedConsole console;
    EXPECT_EQ(makeDictionary(fs, console, seedingClock), 0);
    EXPECT_EQ(console.text, kSuccess);
    EXPECT_EQ(fs.files["BUN.DAT"].size(), 544u);
    EXPECT_EQ(fs.files["MATRIX.DAT"].size(), 2806u);
    EXPECT_FALSE(fs.exists("JYOGAI.TNG"));
  }
}

// The pair is replaced whole or not at all: a failure anywhere leaves the old files
// byte for byte as they were and no temporary file behind.
struct FailureCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything. It runs once
  // the old pair is in place and before makeDictionary, so it can spoil old and temporary names
  // alike.
  void (*arrange)(MemoryFileSystem&);
  // The text expected after the question, which comes first in every case because both old files
  // exist.
  std::string message;
};

class ReplaceFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReplaceFailures, LeaveTheOldPairUntouched) {
  const FailureCase& c = GetParam();
  // The four extra bytes make a file that is not a whole number of records, so a failed run that
  // trimmed or rewrote the old file would show.
  const std::string oldSentences = sentenceRecordBytes("old") + "torn";
  const std::string oldIndex = wordEntryBytes("old", {1});
  MemoryFileSystem fs;
  fs.files["BUN.DAT"] = oldSentences;
  fs.files["MATRIX.DAT"] = oldIndex;
  c.arrange(fs);
  ScriptedConsole console("y\n");
  EXPECT_EQ(makeDictionary(fs, console, seedingClock), 1);
  EXPECT_EQ(console.text, kNotice + c.message);
  EXPECT_EQ(fs.files["BUN.DAT"], oldSentences);
  EXPECT_EQ(fs.files["MATRIX.DAT"], oldIndex);
  EXPECT_FALSE(fs.exists("BUN.TMP"));
  EXPECT_FALSE(fs.exists("MATRIX.TMP"));
  // Two files in total also rules out a leftover marker or backup, which the checks by name above
  // do not cover.
  EXPECT_EQ(fs.files.size(), 2u);
  EXPECT_EQ(fs.openHandleCount(), 0);
}

// A fault names an operation, which call of it fails, and how. The eight sentences are written
// first, one call each, so write 3 is the third sentence and write 13 is entry 13 - 8 = 5. The
// first sync belongs to BUN.TMP and the first rename to MATRIX.DAT. When that rename fails nothing
// has been replaced yet, so the run can still go back to the old pair.
INSTANTIATE_TEST_SUITE_P(
    SeedDictionary, ReplaceFailures,
    ::testing::Values(
        FailureCase{"ReadOnlySentenceFile",
                    [](MemoryFileSystem& fs) { fs.readOnlyNames.push_back("BUN.DAT"); },
                    "FILE open error\nBUN.DAT: Permission denied" + kOpenFix},
        FailureCase{"OddSentenceFile",
                    [](MemoryFileSystem& fs) { fs.oddNames.push_back("BUN.DAT"); },
                    "FILE open error\nBUN.DAT: not a regular file" + kOpenFix},
        FailureCase{"OddIndexFile",
                    [](MemoryFileSystem& fs) { fs.oddNames.push_back("MATRIX.DAT"); },
                    "FILE open error\nMATRIX.DAT: not a regular file" + kOpenFix},
        FailureCase{"ReadOnlyIndexFile",
                    [](MemoryFileSystem& fs) { fs.readOnlyNames.push_back("MATRIX.DAT"); },
                    "FILE open error\nMATRIX.DAT: Permission denied" + kOpenFix},
        FailureCase{"SentenceTempCannotBeCreated",
                    [](MemoryFileSystem& fs) { fs.readOnlyNames.push_back("BUN.TMP"); },
                    "FILE open error\nBUN.TMP: Permission denied" + kOpenFix},
        FailureCase{"IndexTempCannotBeCreated",
                    [](MemoryFileSystem& fs) { fs.readOnlyNames.push_back("MATRIX.TMP"); },
                    "FILE open error\nMATRIX.TMP: Permission denied" + kOpenFix},
        FailureCase{"ThirdSentenceFallsShort",
                    [](MemoryFileSystem& fs) { fs.planFaults("pwrite:3:part"); },
                    "FILE write error\nBUN.TMP: No space left on device" + kWriteFix},
        FailureCase{"FifthWordEntryFallsShort",
                    [](MemoryFileSystem& fs) { fs.planFaults("pwrite:13:enospc"); },
                    "FILE write error\nMATRIX.TMP: No space left on device" + kWriteFix},
        FailureCase{"SyncFails", [](MemoryFileSystem& fs) { fs.planFaults("fsync:1:eio"); },
                    "FILE write error\nBUN.TMP: Input/output error" + kWriteFix},
        FailureCase{"IndexRenameFails",
                    [](MemoryFileSystem& fs) { fs.planFaults("rename:1:eio"); },
                    "FILE write error\nMATRIX.DAT: Input/output error" + kWriteFix}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.name); });

// A temporary name that is no regular file (a FIFO would block a writer) is refused and
// left as it is, and nothing is replaced.
TEST(SeedDictionary, OddTempIsLeftAsItIs) {
  // PAIR.NEW is held to the same rule as the two temporary files, since it is written during the
  // replacement as well.
  for (const char* temp : {"BUN.TMP", "MATRIX.TMP", "PAIR.NEW"}) {
    MemoryFileSystem fs;
    fs.files["BUN.DAT"] = "old sentences";
    fs.files["MATRIX.DAT"] = "old index";
    fs.files[temp] = "a fifo";
    fs.oddNames.push_back(temp);
    ScriptedConsole console("y\n");
    EXPECT_EQ(makeDictionary(fs, console, seedingClock), 1);
    EXPECT_EQ(console.text, kNotice + "FILE open error\n" + temp + ": not a regular file" + kOpenFix);
    EXPECT_EQ(fs.files[temp], "a fifo");
    EXPECT_EQ(fs.files["BUN.DAT"], "old sentences");
    EXPECT_EQ(fs.files["MATRIX.DAT"], "old index");
    // Only the odd file may remain beside the pair: when MATRIX.TMP or PAIR.NEW is refused, no
    // BUN.TMP may be left over.
    EXPECT_EQ(fs.files.size(), 3u);
  }
}

// Half-written temporary files without a marker decide nothing, so they are simply written anew.
// They do not count as an existing dictionary either, and no question is asked.
TEST(SeedDictionary, StaleTempFilesFromACrashAreReplaced) {
  MemoryFileSystem fs;
  fs.files["BUN.TMP"] = "half";
  fs.files["MATRIX.TMP"] = "half";
  ScriptedConsole console;
  EXPECT_EQ(makeDictionary(fs, console, seedingClock), 0);
  EXPECT_EQ(console.text, kSuccess);
  EXPECT_EQ(fs.files["BUN.DAT"].size(), 544u);
  EXPECT_EQ(fs.files["MATRIX.DAT"].size(), 2806u);
  EXPECT_FALSE(fs.exists("BUN.TMP"));
  EXPECT_FALSE(fs.exists("MATRIX.TMP"));
  EXPECT_GE(fs.syncCount, 2); // both new files reached the disk before the renames
}

// Once the marker is whole the new pair is decided: when the second rename fails, the
// next start (of seeddict or of talk) completes it.
TEST(SeedDictionary, ARenameLeftPendingIsCompletedByTheNextStart) {
  for (const bool talkFinishes : {false, true}) {
    MemoryFileSystem fs;
    // Twenty records make 1360 bytes, which cannot be mistaken for the 544 of the seed file.
    fs.files["BUN.DAT"] = std::string(20 * 68, 's');
    fs.files["MATRIX.DAT"] = wordEntryBytes("old", {20});
    fs.planFaults("rename:2:eio"); // MATRIX.DAT's is the first
    ScriptedConsole console("y\n");
    EXPECT_EQ(makeDictionary(fs, console, seedingClock), 1);
    EXPECT_EQ(console.text, kNotice + "FILE write error\nBUN.DAT: Input/output error" + kWriteFix);
    EXPECT_TRUE(fs.exists("PAIR.NEW"));
    // Clears the plan, so that the next start meets no fault.
    fs.planFaults("");
    if (talkFinishes) {
      ScriptedConsole talkConsole;
      LearningFiles files;
      EXPECT_EQ(openLearningFiles(fs, talkConsole, files), 0);
      EXPECT_EQ(talkConsole.text, "");
    } else {
      // The pending rename is completed before the question and whatever its answer: n refuses
      // only a further replacement, and the sizes below are those of the new pair.
      ScriptedConsole again("n\n");
      EXPECT_EQ(makeDictionary(fs, again, seedingClock), 0);
      EXPECT_EQ(again.text, kNotice);
    }
    EXPECT_EQ(fs.files["BUN.DAT"].size(), 544u);
    EXPECT_EQ(fs.files["MATRIX.DAT"].size(), 2806u);
    // The new pair and the backup of the old one, which the decided replacement keeps.
    EXPECT_EQ(fs.files.size(), 4u);
    // Named by the start that completed it, after the clock of that moment.
    std::string kept;
    // The middle of the folder name depends on the clock of the start that finished the work, so
    // only its beginning and the file name are matched. If no backup is found, kept stays empty
    // and the comparison below fails.
    for (const auto& [name, bytes] : fs.files) {
      if (name.starts_with("backups/0001-") && name.ends_with("/BUN.DAT")) kept = bytes;
    }
    EXPECT_EQ(kept, std::string(20 * 68, 's'));
  }
}

// A marker torn by a crash while it was written never decided anything: the temporary
// files are discarded and the old pair stays.
TEST(SeedDictionary, ATornMarkerLeavesTheOldPair) {
  MemoryFileSystem fs;
  const std::string oldSentences = sentenceRecordBytes("old");
  const std::string oldIndex = wordEntryBytes("old", {1});
  fs.files["BUN.DAT"] = oldSentences;
  fs.files["MATRIX.DAT"] = oldIndex;
  // Both temporary files have their full seed sizes, so the torn marker alone must be what stops
  // the replacement.
  fs.files["BUN.TMP"] = std::string(544, 'n');
  fs.files["MATRIX.TMP"] = std::string(2806, 'n');
  fs.files["PAIR.NEW"] = "BUN.TMP MAT";
  ScriptedConsole console;
  LearningFiles files;
  EXPECT_EQ(openLearningFiles(fs, console, files), 0);
  EXPECT_EQ(fs.files["BUN.DAT"], oldSentences);
  EXPECT_EQ(fs.files["MATRIX.DAT"], oldIndex);
  EXPECT_EQ(fs.files.size(), 2u);
}

// While talk holds the memory lock, seeddict asks nothing and changes nothing.
TEST(SeedDictionary, DictionaryInUseChangesNothing) {
  // Without the index no question would be due anyway; with both files one would be. The lock must
  // win in both cases, and the message names BUN.DAT each time.
  for (const bool indexPresent : {false, true}) {
    MemoryFileSystem fs;
    fs.files["BUN.DAT"] = "in use";
    if (indexPresent) fs.files["MATRIX.DAT"] = "in use too";
    fs.lockedByOthers.push_back(".");
    ScriptedConsole console("y\n");
    EXPECT_EQ(makeDictionary(fs, console, seedingClock), 1);
    EXPECT_EQ(console.text, inUse("BUN.DAT"));
    // The script holds a y that would have agreed to the replacement, so an unread key shows that
    // the lock is checked before the question.
    EXPECT_EQ(console.keysRead, 0);
    EXPECT_EQ(fs.files["BUN.DAT"], "in use");
    EXPECT_EQ(fs.files.size(), indexPresent ? 2u : 1u);
    EXPECT_EQ(fs.openHandleCount(), 0);
  }
}

// A short write with no old pair: nothing is created at all.
TEST(SeedDictionary, FailureInAnEmptyFolderCreatesNothing) {
  // Write 9 follows the eight sentences, so BUN.TMP is already filled when the index fails, and it
  // has to be removed as well.
  MemoryFileSystem fs;
  fs.planFaults("pwrite:9:enospc"); // the first entry, on a full disk
  ScriptedConsole console;
  EXPECT_EQ(makeDictionary(fs, console, seedingClock), 1);
  EXPECT_EQ(console.text, "FILE write error\nMATRIX.TMP: No space left on device" + kWriteFix);
  EXPECT_TRUE(fs.files.empty());
}

} // namespace
