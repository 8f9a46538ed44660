#include "learning/learning_files.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_console.h"
#include "tests/support/startup_messages.h"

namespace {

std::string records(int count, int size, char fill) { return std::string(static_cast<std::size_t>(count * size), fill); }

// What talk writes to its console for a failure: an empty line, the Japanese line and the
// English one.
std::string consoleText(const StartupMessage& message) {
  return std::string("\n") + message.headline.sjis + "\n" + message.detail + "\n";
}

struct StartupFixture : ::testing::Test {
  MemoryFileSystem fs;
  ScriptedConsole console;
  LearningFiles files;
  char exclusion[kExclusionBufferSize];
};

TEST_F(StartupFixture, ExclusionTextMissingOrEmptyFails) {
  EXPECT_EQ(loadExclusionText(fs, console, exclusion), -1);
  fs.files["JYOGAI.TNG"] = "";
  EXPECT_EQ(loadExclusionText(fs, console, exclusion), -1);
  EXPECT_EQ(console.text, consoleText(kNoExclusionFile) + consoleText(kEmptyExclusionFile));
  EXPECT_EQ(fs.openHandleCount(), 0);
}

TEST_F(StartupFixture, ExclusionTextTakesTheFirstTenThousandBytes) {
  std::string text(12000, 'a');
  text.replace(10000, 4, "\x82\xcb\x82\xb1"); // ねこ after byte 10000 is not read
  fs.files["JYOGAI.TNG"] = text;
  ASSERT_EQ(loadExclusionText(fs, console, exclusion), 0);
  EXPECT_EQ(std::string(exclusion), std::string(10000, 'a'));
  EXPECT_EQ(exclusion[10000], '\0');
  EXPECT_EQ(exclusion[10001], '\0');
  EXPECT_EQ(fs.openHandleCount(), 0);
}

// Every size of a torn tail, in each file, is cut back to the last whole record; the
// whole records stay as they were.
TEST_F(StartupFixture, RepairCutsBothFilesToWholeRecords) {
  for (int cut = 0; cut < 68; ++cut) {
    SCOPED_TRACE(cut);
    MemoryFileSystem memory;
    const std::string sentences = records(5, 68, 's');
    const std::string index = records(2, 46, 'w');
    memory.files["BUN.DAT"] = sentences + std::string(static_cast<std::size_t>(cut), 't');
    memory.files["MATRIX.DAT"] = index + std::string(static_cast<std::size_t>(cut % 46), 'x');
    ASSERT_EQ(openLearningFiles(memory, console, files), 0);
    EXPECT_EQ(memory.files["BUN.DAT"], sentences);
    EXPECT_EQ(memory.files["MATRIX.DAT"], index);
    EXPECT_EQ(memory.openHandleCount(), 3); // the two files and the locked folder
  }
  // An index shorter than one entry holds no words.
  fs.files["BUN.DAT"] = "";
  fs.files["MATRIX.DAT"] = std::string(45, 'w');
  ASSERT_EQ(openLearningFiles(fs, console, files), 0);
  EXPECT_EQ(fs.files["MATRIX.DAT"], "");
  EXPECT_EQ(console.text, "");
  EXPECT_EQ(fs.openHandleCount(), 3); // the two files and the locked folder
  EXPECT_GE(files.sentenceFile, 0);
  EXPECT_GE(files.indexFile, 0);
}

TEST_F(StartupFixture, WholeRecordsKeepTheirLength) {
  fs.files["BUN.DAT"] = records(3, 68, 's');
  fs.files["MATRIX.DAT"] = records(2, 46, 'w');
  ASSERT_EQ(openLearningFiles(fs, console, files), 0);
  EXPECT_EQ(fs.files["BUN.DAT"].size(), 3u * 68);
  EXPECT_EQ(fs.files["MATRIX.DAT"].size(), 2u * 46);
}

// One memory, one writer: while another process holds the folder's lock, talk stops
// before it cuts or reads anything, even when both files hold torn records.
TEST_F(StartupFixture, MemoryInUseIsLeftAlone) {
  const std::string sentences = records(2, 68, 's') + "xyz";
  const std::string index = records(1, 46, 'w') + "ab";
  for (const bool indexPresent : {true, false}) {
    fs.files["BUN.DAT"] = sentences;
    if (indexPresent) fs.files["MATRIX.DAT"] = index;
    fs.lockedByOthers = {"."};
    console.text.clear();
    const int reads = fs.readCount;
    EXPECT_EQ(openLearningFiles(fs, console, files), -1);
    EXPECT_EQ(console.text, consoleText(kMemoryInUseMessage));
    EXPECT_EQ(fs.files["BUN.DAT"], sentences);
    if (indexPresent) {
      EXPECT_EQ(fs.files["MATRIX.DAT"], index);
    }
    EXPECT_EQ(fs.readCount, reads);
    EXPECT_EQ(fs.openHandleCount(), 0);
    EXPECT_EQ(files.sentenceFile, -1);
    fs.files.clear();
  }
}

// The lock is the folder's, which no rename can replace: a lock on a file does not stop
// talk.
TEST_F(StartupFixture, LockOnlyConcernsTheFolder) {
  fs.files["BUN.DAT"] = records(1, 68, 's');
  fs.files["MATRIX.DAT"] = records(1, 46, 'w');
  fs.lockedByOthers = {"BUN.DAT", "MATRIX.DAT", "BUN.TMP"};
  EXPECT_EQ(openLearningFiles(fs, console, files), 0);
  EXPECT_EQ(console.text, "");
}

struct OpenFailure {
  const char* name;
  bool sentences, index, readOnlyIndex;
  const char* faults; // the seeks to the end: BUN.DAT's first, then MATRIX.DAT's
  StartupMessage message;
  std::size_t sentenceSizeAfter;
  const char* oddFile = ""; // a FIFO or a device under this name
};

void PrintTo(const OpenFailure& test, std::ostream* out) { *out << test.name; }

class OpenFailures : public ::testing::TestWithParam<OpenFailure> {};

// Each failure prints its message, leaves nothing open, and cuts nothing it should not.
TEST_P(OpenFailures, PrintTheirMessageAndCloseEverything) {
  const OpenFailure& c = GetParam();
  MemoryFileSystem fs;
  ScriptedConsole console;
  LearningFiles files;
  const std::string torn = records(2, 68, 's') + "xyz";
  if (c.sentences) fs.files["BUN.DAT"] = torn;
  if (c.index) fs.files["MATRIX.DAT"] = records(1, 46, 'w');
  if (c.readOnlyIndex) fs.readOnlyNames.push_back("MATRIX.DAT");
  fs.planFaults(c.faults);
  fs.oddNames.push_back(c.oddFile);
  EXPECT_EQ(openLearningFiles(fs, console, files), -1);
  EXPECT_EQ(console.text, consoleText(c.message));
  EXPECT_EQ(fs.openHandleCount(), 0);
  if (c.sentences) {
    EXPECT_EQ(fs.files["BUN.DAT"].size(), c.sentenceSizeAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Startup, OpenFailures,
    ::testing::Values(
        OpenFailure{"NoSentenceFile", false, true, false, "", kNoSentenceFile, 0},
        OpenFailure{"NoPairAtAll", false, false, false, "", kNoPair, 0},
        OpenFailure{"NoIndexFileKeepsTornSentenceFile", true, false, false, "", kNoIndexFile, 139},
        OpenFailure{"ReadOnlyIndexFile", true, true, true, "", kReadOnlyIndexFile, 139},
        OpenFailure{"SentenceFileEndUnknown", true, true, false, "lseek:1:eio",
                    kSentenceFileUnreadable, 139},
        OpenFailure{"IndexFileEndUnknown", true, true, false, "lseek:2:eio", kIndexFileUnreadable,
                    136},
        OpenFailure{"OddSentenceFile", true, true, false, "", kOddSentenceFile, 139, "BUN.DAT"},
        // The index has no end to seek: found after BUN.DAT's torn record was cut.
        OpenFailure{"OddIndexFileAfterTheCut", true, true, false, "", kOddIndexFile, 136,
                    "MATRIX.DAT"}),
    [](const ::testing::TestParamInfo<OpenFailure>& test) { return std::string(test.param.name); });

} // namespace
