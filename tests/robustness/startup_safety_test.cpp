// The real talk at its start, where the memory folder holds what no run of ours wrote:
// a pending replacement whose temporary files are not the files it decided, and an index
// that is no regular file beside a torn BUN.DAT. The pair keeps what it had, nothing
// outside the folder is written, and the start-up steps come in their order.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "learning_model.h"
#include "tests/support/startup_messages.h"

namespace robustness {
namespace {

const std::string kOneLineConversation = utf8(u8"ねこ が すき だよ\n\n");

// A pair other than the seed pair, so a completion that took the temporary files would
// show: the seed pair with its last sentence and entry left out.
FileSet olderPair() {
  FileSet files = seedFiles();
  files[kSentenceFile].resize(files[kSentenceFile].size() - kSentenceSize);
  files[kIndexFile].resize(files[kIndexFile].size() - kEntrySize);
  return files;
}

std::string markerFor(const FileSet& temps, bool statesSizes) {
  if (!statesSizes) return "BUN.TMP MATRIX.TMP\n";
  return "BUN.TMP MATRIX.TMP " + std::to_string(temps.at(kSentenceFile).size()) + " " +
         std::to_string(temps.at(kIndexFile).size()) + "\n";
}

// What stands under a name, as lstat sees it, and a regular file's bytes.
std::string entryOf(const std::string& path) {
  struct stat attributes;
  if (::lstat(path.c_str(), &attributes) != 0) return "missing";
  std::string entry = "type " + std::to_string(attributes.st_mode & S_IFMT);
  if (S_ISREG(attributes.st_mode)) entry += " bytes " + readFile(path);
  return entry;
}

// talk in `folder`, expected to end at its start with status 255.
RunResult talkRefused(const ScratchFolder& folder) {
  ShimRunOptions options;
  options.directory = folder.path();
  options.input = kOneLineConversation;
  options.timeoutSeconds = 20;
  const RunResult result = runProgram(talkPath(), {}, options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 255) << result.console;
  return result;
}

enum class Stranger { fifo, symlink, directory, wrongSize };

struct TempCase {
  const char* name;
  Stranger stranger;
  const char* temp;     // BUN.TMP or MATRIX.TMP
  bool markerHasSizes;  // the marker form with sizes; the form without them otherwise
  const char* reason;   // the reason on the English line
};

void PrintTo(const TempCase& test, std::ostream* out) { *out << test.name; }

class StrangeTemps : public ::testing::TestWithParam<TempCase> {};

// With a whole marker, a temporary name that is a FIFO, a symbolic link (to a whole file
// elsewhere), a directory, or a file of another size than the marker states is never
// renamed into place: talk fails as a completion that cannot be done does, and the pair,
// the temporary names, the marker and the link's target stay byte for byte as they were.
TEST_P(StrangeTemps, AreNeverRenamedIntoPlace) {
  const TempCase& c = GetParam();
  ScratchFolder folder("startup");
  ScratchFolder elsewhere("elsewhere");
  const auto path = [&](const std::string& name) { return folder / name; };
  writeFile(path("JYOGAI.TNG"), readFile(exclusionSourcePath()));
  writeLearningFiles(folder.path(), olderPair());
  const FileSet temps = seedFiles();
  writeFile(path("BUN.TMP"), temps.at(kSentenceFile));
  writeFile(path("MATRIX.TMP"), temps.at(kIndexFile));
  writeFile(path("PAIR.NEW"), markerFor(temps, c.markerHasSizes));

  const std::string partner = std::string(c.temp) == "BUN.TMP" ? kSentenceFile : kIndexFile;
  const std::string target = elsewhere / "whole.dat";
  removeFile(path(c.temp));
  switch (c.stranger) {
  case Stranger::fifo: ASSERT_EQ(::mkfifo(path(c.temp).c_str(), 0600), 0); break;
  case Stranger::symlink:
    writeFile(target, temps.at(partner));
    ASSERT_EQ(::symlink(target.c_str(), path(c.temp).c_str()), 0);
    break;
  case Stranger::directory: ASSERT_EQ(::mkdir(path(c.temp).c_str(), 0700), 0); break;
  case Stranger::wrongSize:
    writeFile(path(c.temp), temps.at(partner).substr(0, temps.at(partner).size() - 1));
    break;
  }
  std::map<std::string, std::string> before;
  for (const char* name : {"BUN.DAT", "MATRIX.DAT", "BUN.TMP", "MATRIX.TMP", "PAIR.NEW"}) {
    before[name] = entryOf(path(name));
  }
  const std::string targetBefore = readFile(target);

  const RunResult result = talkRefused(folder);
  const std::string expected =
      utf8(kSentencesUnopened.utf8) + "\n" + c.temp + ": " + c.reason +
      " - a replacement of the pair (PAIR.NEW) names it, but it is not the file that was "
      "written; move it and PAIR.NEW away to keep the pair as it is\n";
  EXPECT_EQ(result.console, expected);
  for (const auto& [name, entry] : before) {
    EXPECT_EQ(entryOf(path(name)), entry) << name << " changed";
  }
  EXPECT_EQ(readFile(target), targetBefore) << "the link's target changed";
  if (c.stranger == Stranger::directory) ::rmdir(path(c.temp).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Completion, StrangeTemps,
    ::testing::Values(
        TempCase{"FifoAsSentences", Stranger::fifo, "BUN.TMP", true, "not a regular file"},
        TempCase{"FifoAsIndex", Stranger::fifo, "MATRIX.TMP", true, "not a regular file"},
        TempCase{"FifoBesideAMarkerWithoutSizes", Stranger::fifo, "BUN.TMP", false,
                 "not a regular file"},
        TempCase{"LinkAsSentences", Stranger::symlink, "BUN.TMP", true,
                 "not a regular file (a symbolic link)"},
        TempCase{"LinkAsIndex", Stranger::symlink, "MATRIX.TMP", true,
                 "not a regular file (a symbolic link)"},
        TempCase{"LinkBesideAMarkerWithoutSizes", Stranger::symlink, "MATRIX.TMP", false,
                 "not a regular file (a symbolic link)"},
        TempCase{"DirectoryAsSentences", Stranger::directory, "BUN.TMP", true, "Is a directory"},
        TempCase{"DirectoryAsIndex", Stranger::directory, "MATRIX.TMP", false, "Is a directory"},
        TempCase{"ShortSentences", Stranger::wrongSize, "BUN.TMP", true,
                 "543 bytes where PAIR.NEW says 544"},
        TempCase{"ShortIndex", Stranger::wrongSize, "MATRIX.TMP", true,
                 "2805 bytes where PAIR.NEW says 2806"}),
    [](const ::testing::TestParamInfo<TempCase>& test) { return std::string(test.param.name); });

// The start-up steps in their order: BUN.DAT's end is found and its torn record cut
// before MATRIX.DAT is found to have no end (a FIFO, a device); the index's message then.
TEST(StartupOrder, TornSentencesAreCutBeforeAnOddIndexIsReported) {
  for (const char* odd : {"fifo", "/dev/zero"}) {
    SCOPED_TRACE(odd);
    ScratchFolder folder("order");
    writeFile(folder / "JYOGAI.TNG", readFile(exclusionSourcePath()));
    const std::string sentences = seedFiles().at(kSentenceFile);
    writeFile(folder / "BUN.DAT", sentences + "torn");
    if (std::string(odd) == "fifo") {
      ASSERT_EQ(::mkfifo((folder / "MATRIX.DAT").c_str(), 0600), 0);
    } else {
      ASSERT_EQ(::symlink(odd, (folder / "MATRIX.DAT").c_str()), 0);
    }
    const RunResult result = talkRefused(folder);
    EXPECT_EQ(result.console, utf8(kOddIndexFile.headline.utf8) + "\n" + kOddIndexFile.detail + "\n");
    EXPECT_EQ(readFile(folder / "BUN.DAT"), sentences);
  }
}

} // namespace
} // namespace robustness
