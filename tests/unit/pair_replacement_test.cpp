// The marker of a pair replacement states what it decided, and nothing but the files it
// decided is renamed into place (learning/pair_replacement.h, steps 2 and 3).
#include "learning/pair_replacement.h"

#include <gtest/gtest.h>

#include <string>

#include "learning/pair_backup.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"

namespace {

const std::string kOldSentences(2 * 68, 'o');
const std::string kOldIndex(46, 'o');
const std::string kNewSentences(3 * 68, 'n');
const std::string kNewIndex(2 * 46, 'n');

class NewPair final : public PairContents {
public:
  bool writeSentences(FileSystem& fileSystem, int handle) override {
    return write(fileSystem, handle, kNewSentences);
  }
  bool writeWordEntries(FileSystem& fileSystem, int handle) override {
    return write(fileSystem, handle, kNewIndex);
  }

private:
  static bool write(FileSystem& fileSystem, int handle, const std::string& bytes) {
    const int count = static_cast<int>(bytes.size());
    return fileSystem.writeAt(handle, bytes.data(), count, 0) == count;
  }
};

MemoryFileSystem oldPair() {
  MemoryFileSystem fs;
  fs.files["BUN.DAT"] = kOldSentences;
  fs.files["MATRIX.DAT"] = kOldIndex;
  return fs;
}

PairReplacement replace(MemoryFileSystem& fs, PairFailure& failure) {
  NewPair contents;
  const int folder = fs.openFolder();
  FixedClock clock;
  PairBackup backup{clock};
  const PairReplacement result = replacePair(fs, folder, contents, failure, backup);
  fs.close(folder);
  return result;
}

int finish(MemoryFileSystem& fs, PairFailure& failure) {
  const int folder = fs.openFolder();
  const int result = finishPendingReplacement(fs, folder, failure);
  fs.close(folder);
  return result;
}

// A second rename that fails leaves the marker as it was written: the names and the
// sizes of the two files.
TEST(PairReplacement, TheMarkerStatesTheSizesOfItsFiles) {
  MemoryFileSystem fs = oldPair();
  fs.planFaults("rename:2:eio");
  PairFailure failure;
  EXPECT_EQ(replace(fs, failure), PairReplacement::writeFailed);
  EXPECT_EQ(fs.files["PAIR.NEW"], "BUN.TMP MATRIX.TMP 204 92\n");
  fs.planFaults("");
  EXPECT_EQ(finish(fs, failure), 0);
  EXPECT_EQ(fs.files["BUN.DAT"], kNewSentences);
  EXPECT_EQ(fs.files["MATRIX.DAT"], kNewIndex);
  for (const auto& [name, bytes] : fs.files) {
    const bool kept = name == "BUN.DAT" || name == "MATRIX.DAT" || name.starts_with("backups/");
    EXPECT_TRUE(kept) << name;
  }
}

// A marker that is whole in either form is completed; one that is not whole in the form
// with sizes never decided anything.
TEST(PairReplacement, OnlyAWholeMarkerIsCompleted) {
  struct Case {
    const char* marker;
    bool whole;
  };
  const Case cases[] = {
      {"BUN.TMP MATRIX.TMP\n", true},          {"BUN.TMP MATRIX.TMP 204 92\n", true},
      {"BUN.TMP MATRIX.TMP 204 92", false},    {"BUN.TMP MATRIX.TMP 204 9", false},
      {"BUN.TMP MATRIX.TMP 204", false},       {"BUN.TMP MATRIX.TMP 204 92\nx", false},
      {"BUN.TMP MATRIX.TMP  204 92\n", false}, {"BUN.TMP MATRIX.TMP -204 92\n", false},
      {"BUN.TMP MATRIX.TMP 204 92 \n", false}, {"BUN.TMP MATRIX.TMP 99999999999 92\n", false},
      {"BUN.TMP MATRIX.TMP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    MemoryFileSystem fs = oldPair();
    fs.files["BUN.TMP"] = kNewSentences;
    fs.files["MATRIX.TMP"] = kNewIndex;
    fs.files["PAIR.NEW"] = c.marker;
    PairFailure failure;
    EXPECT_EQ(finish(fs, failure), 0);
    EXPECT_EQ(fs.files["BUN.DAT"], c.whole ? kNewSentences : kOldSentences);
    EXPECT_EQ(fs.files["MATRIX.DAT"], c.whole ? kNewIndex : kOldIndex);
    EXPECT_EQ(fs.files.size(), 2u);
  }
}

// A temporary file of another size than its marker states, or one that cannot be opened
// as a regular file, stops the completion before any rename.
TEST(PairReplacement, ACompletionRenamesNothingUnlessEveryFileIsAsMarked) {
  for (const bool odd : {false, true}) {
    MemoryFileSystem fs = oldPair();
    fs.files["BUN.TMP"] = kNewSentences;
    fs.files["MATRIX.TMP"] = odd ? kNewIndex : kNewIndex + "x";
    if (odd) fs.oddNames.push_back("BUN.TMP");
    fs.files["PAIR.NEW"] = "BUN.TMP MATRIX.TMP 204 92\n";
    PairFailure failure;
    EXPECT_EQ(finish(fs, failure), -1);
    EXPECT_STREQ(failure.file, odd ? "BUN.TMP" : "MATRIX.TMP");
    EXPECT_STREQ(failure.reason, odd ? "not a regular file" : "93 bytes where PAIR.NEW says 92");
    EXPECT_EQ(fs.files["BUN.DAT"], kOldSentences);
    EXPECT_EQ(fs.files["MATRIX.DAT"], kOldIndex);
    EXPECT_EQ(fs.files.size(), 5u);
  }
}

// In a replacement, a temporary file that cannot be opened again as it was written gives
// the new pair up: nothing renamed, the marker removed, the old pair as it was.
TEST(PairReplacement, AReplacementWhoseFileIsNotAsWrittenIsGivenUp) {
  MemoryFileSystem fs = oldPair();
  // The opens: BUN.DAT and MATRIX.DAT tried for writing, the two temporary files and the
  // marker created, then MATRIX.TMP opened again before its rename.
  fs.planFaults("open:6:eio");
  PairFailure failure;
  EXPECT_EQ(replace(fs, failure), PairReplacement::openFailed);
  EXPECT_STREQ(failure.file, "MATRIX.TMP");
  EXPECT_EQ(fs.files["BUN.DAT"], kOldSentences);
  EXPECT_EQ(fs.files["MATRIX.DAT"], kOldIndex);
  EXPECT_FALSE(fs.exists("PAIR.NEW"));
}

} // namespace
