// The real programs in an environment that works against them: closed standard streams,
// names that are no regular files, a file size limit, and a seeddict that replaces the
// pair just as a talk starts. Whatever happens, the memory is the old one or the new one,
// whole, and the programs say what went wrong.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "harness.h"
#include "learning_model.h"
#include "tests/support/startup_messages.h"

namespace robustness {
namespace {

const std::string kLearnedFarewell = utf8(u8"覚えた新しい 言葉 は ");
const std::string kInUse = utf8(kSentencesInUse.utf8);
const std::string kSuccess = "Making of a dictionary was successful";

// The pair a memory has after some conversations: the seed pair and learned records, the
// first sentence holding Ｚ (its second byte is "y", which a seeddict reading BUN.DAT as
// its answer would take for yes).
FileSet learnedPair() {
  static const FileSet files = [] {
    Random random(8);
    std::set<std::string> taken;
    FileSet grown = seedFiles();
    growLearningFiles(grown, 20, 15, random, exclusionText(exclusionSourcePath()), taken);
    std::string first = "Ｚ ぜっと";
    first.resize(kSentenceSize, '\0');
    grown[kSentenceFile].replace(0, kSentenceSize, first);
    return grown;
  }();
  return files;
}

// Whole records, every number within BUN.DAT.
std::string pairProblems(const FileSet& files) {
  if (files.count(kSentenceFile) == 0 || files.count(kIndexFile) == 0) return "a file is missing";
  const std::string sentences = sentenceFileProblems(files.at(kSentenceFile));
  if (!sentences.empty()) return sentences;
  return indexFileProblems(files.at(kIndexFile), files.at(kSentenceFile).size() / kSentenceSize);
}

class HostileEnvironment : public ::testing::Test {
protected:
  void SetUp() override {
    directory_ = std::make_unique<ScratchFolder>("hostile");
    writeFile((*directory_ / "JYOGAI.TNG"), readFile(exclusionSourcePath()));
  }

  RunResult run(const std::string& program, const std::string& input,
                std::function<void(ShimRunOptions&)> adjust = {}) {
    ShimRunOptions options;
    options.directory = directory_->path();
    options.input = input;
    options.timeoutSeconds = 20;
    if (adjust) adjust(options);
    return runProgram(program, {}, options);
  }

  // The learning files that are regular files (reading a FIFO or /dev/zero never ends).
  FileSet files() const {
    FileSet result;
    for (const char* name : {"BUN.DAT", "MATRIX.DAT", "BUN.TMP", "MATRIX.TMP", "PAIR.NEW"}) {
      struct stat attributes;
      if (::stat(path(name).c_str(), &attributes) == 0 && S_ISREG(attributes.st_mode)) {
        result[name] = readFile(path(name));
      }
    }
    return result;
  }
  std::string path(const std::string& name) const { return (*directory_ / name); }

  std::unique_ptr<ScratchFolder> directory_;
};

// ---- closed standard streams ----

const std::string kConversation = utf8(u8"ねこ が すき だよ\nかわいい どうぶつ\n\n");

std::string describeClosed(const std::vector<int>& closed) {
  std::string text = "closed:";
  for (const int fd : closed) text += " " + std::to_string(fd);
  return text;
}

// Every combination of closed 0, 1 and 2: a closed one is /dev/null to the program, so
// no learning file ever becomes a standard stream. talk learns what it learns with all
// three open (nothing, when its keys are gone); seeddict with no answer to read keeps
// the learned pair.
TEST_F(HostileEnvironment, ClosedStandardStreamsNeverBecomeALearningFile) {
  writeLearningFiles(directory_->path(), seedFiles());
  const RunResult open = run(talkPath(), kConversation);
  ASSERT_EQ(open.exitStatus, 0) << open.console;
  const FileSet talked = files();
  ASSERT_NE(describeDifference(seedFiles(), talked), "") << "the conversation learned nothing";

  int runs = 0;
  for (int mask = 1; mask < 8; ++mask) {
    std::vector<int> closed;
    for (int fd = 0; fd < 3; ++fd) {
      if ((mask & (1 << fd)) != 0) closed.push_back(fd);
    }
    const bool keysGone = (mask & 1) != 0;
    const std::string context = describeClosed(closed);

    writeLearningFiles(directory_->path(), seedFiles());
    const RunResult result =
        run(talkPath(), kConversation, [&](ShimRunOptions& o) { o.closedDescriptors = closed; });
    EXPECT_EQ(result.exitStatus, 0) << "talk, " << context << "\n" << result.console;
    EXPECT_EQ(describeDifference(keysGone ? seedFiles() : talked, files()), "")
        << "talk, " << context;

    writeLearningFiles(directory_->path(), learnedPair());
    const RunResult seeded =
        run(seeddictPath(), "y\n", [&](ShimRunOptions& o) { o.closedDescriptors = closed; });
    EXPECT_EQ(seeded.exitStatus, keysGone ? 1 : 0) << "seeddict, " << context;
    EXPECT_EQ(describeDifference(keysGone ? learnedPair() : seedFiles(), files()), "")
        << "seeddict, " << context;
    runs += 2;
  }
  std::printf("%d runs with closed standard streams\n", runs);
}

// ---- names that are no regular files ----

enum class Odd { fifo, nullDevice, zeroDevice, socket, directory };
constexpr Odd kOddKinds[] = {Odd::fifo, Odd::nullDevice, Odd::zeroDevice, Odd::socket,
                             Odd::directory};

const char* nameOf(Odd kind) {
  switch (kind) {
  case Odd::fifo: return "a FIFO";
  case Odd::nullDevice: return "/dev/null";
  case Odd::zeroDevice: return "/dev/zero";
  case Odd::socket: return "a socket";
  case Odd::directory: return "a directory";
  }
  return "?";
}

void makeOdd(const std::string& path, Odd kind) {
  removeFile(path);
  switch (kind) {
  case Odd::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
  case Odd::nullDevice: ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0); break;
  case Odd::zeroDevice: ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); break;
  case Odd::directory: ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); break;
  case Odd::socket: {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    break;
  }
  }
}

// What stands under the name, as lstat tells it.
std::string typeOf(const std::string& path) {
  struct stat attributes;
  if (::lstat(path.c_str(), &attributes) != 0) return "missing";
  return std::to_string(attributes.st_mode & S_IFMT);
}

void removeOdd(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) removeFile(path);
}

// talk: a name that is no regular file is that file's damaged-file message (the
// exclusion text's open-failure message; a directory the open-failure message), at once,
// with status 255 and the other files as they were.
TEST_F(HostileEnvironment, TalkRefusesEveryOddFileAtOnce) {
  struct Case {
    const char* name;
    StartupHeadline oddMessage;
    StartupHeadline directoryMessage;
  };
  const Case cases[] = {
      {"JYOGAI.TNG", kExclusionUnopened, kExclusionUnopened},
      {"BUN.DAT", kSentencesDamaged, kSentencesUnopened},
      {"MATRIX.DAT", kIndexDamaged, kIndexUnopened},
  };
  const std::string exclusion = readFile(exclusionSourcePath());
  int runs = 0;
  for (const Case& c : cases) {
    for (const Odd kind : kOddKinds) {
      const std::string context = std::string(c.name) + " is " + nameOf(kind);
      writeLearningFiles(directory_->path(), learnedPair());
      writeFile(path("JYOGAI.TNG"), exclusion);
      makeOdd(path(c.name), kind);
      const std::string type = typeOf(path(c.name));
      const RunResult result = run(talkPath(), kConversation);
      EXPECT_FALSE(result.timedOut) << context;
      EXPECT_EQ(result.exitStatus, 255) << context << "\n" << result.console;
      const StartupHeadline message = kind == Odd::directory ? c.directoryMessage : c.oddMessage;
      EXPECT_TRUE(contains(result.console, utf8(message.utf8)))
          << context << ": " << result.console;
      EXPECT_EQ(typeOf(path(c.name)), type) << context;
      FileSet expected = learnedPair();
      expected.erase(c.name);
      FileSet actual = files();
      actual.erase(c.name);
      EXPECT_EQ(describeDifference(expected, actual), "") << context;
      removeOdd(path(c.name));
      ++runs;
    }
  }
  std::printf("%d runs of talk over odd files\n", runs);
}

// seeddict: each of its names and temporary names as an odd file: FILE open error,
// status 1, the odd file and the learned pair left as they are.
TEST_F(HostileEnvironment, SeeddictRefusesEveryOddName) {
  int runs = 0;
  for (const char* name : {"BUN.DAT", "MATRIX.DAT", "BUN.TMP", "MATRIX.TMP", "PAIR.NEW"}) {
    for (const Odd kind : kOddKinds) {
      const std::string context = std::string(name) + " is " + nameOf(kind);
      writeLearningFiles(directory_->path(), learnedPair());
      makeOdd(path(name), kind);
      const std::string type = typeOf(path(name));
      const RunResult result = run(seeddictPath(), "y\n");
      EXPECT_FALSE(result.timedOut) << context;
      EXPECT_EQ(result.exitStatus, 1) << context << "\n" << result.console;
      EXPECT_TRUE(contains(result.console, "FILE open error")) << context << ": " << result.console;
      EXPECT_EQ(typeOf(path(name)), type) << context;
      FileSet expected = learnedPair();
      expected.erase(name);
      FileSet actual = files();
      actual.erase(name);
      EXPECT_EQ(describeDifference(expected, actual), "") << context;
      removeOdd(path(name));
      ++runs;
    }
  }
  std::printf("%d runs of seeddict over odd names\n", runs);
}

// Sizes past 32-bit offsets are damaged files, not arithmetic that overflows; a BUN.DAT
// past 40000 records is still a memory.
TEST_F(HostileEnvironment, FileSizesPastThirtyTwoBitOffsetsAreDamagedFiles) {
  const long long tooLarge = (1LL << 31) + kSentenceSize * kEntrySize;
  struct Case {
    const char* name;
    StartupHeadline message;
  };
  for (const Case c : {Case{"BUN.DAT", kSentencesDamaged}, Case{"MATRIX.DAT", kIndexDamaged}}) {
    writeLearningFiles(directory_->path(), learnedPair());
    ASSERT_EQ(::truncate(path(c.name).c_str(), tooLarge), 0);
    const RunResult result = run(talkPath(), kConversation);
    EXPECT_EQ(result.exitStatus, 255) << c.name << "\n" << result.console;
    EXPECT_TRUE(contains(result.console, utf8(c.message.utf8))) << c.name;
    struct stat attributes;
    ASSERT_EQ(::stat(path(c.name).c_str(), &attributes), 0);
    EXPECT_EQ(attributes.st_size, tooLarge) << c.name << " was changed";
    removeFile(path(c.name));
  }

  FileSet full = learnedPair();
  full[kSentenceFile].resize(40001 * kSentenceSize, '\0');
  std::string last = "ほし が すき";
  last.resize(kSentenceSize, '\0');
  full[kSentenceFile].replace(40000 * kSentenceSize, kSentenceSize, last);
  writeLearningFiles(directory_->path(), full);
  const RunResult result = run(talkPath(), kConversation);
  EXPECT_EQ(result.exitStatus, 0) << result.console;
  EXPECT_TRUE(contains(result.console, kFarewell));
  EXPECT_EQ(files().at(kSentenceFile).substr(0, full.at(kSentenceFile).size()),
            full.at(kSentenceFile));
}

// ---- a file size limit ----

// Past RLIMIT_FSIZE a write fails as on a full disk: talk shows the write-error message
// and ends with 1; seeddict says FILE write error and keeps the learned pair.
TEST_F(HostileEnvironment, AFileSizeLimitIsAnOrdinaryWriteError) {
  const FileSet learned = learnedPair();
  const long limit = static_cast<long>(learned.at(kSentenceFile).size());
  writeLearningFiles(directory_->path(), learned);
  const RunResult talked =
      run(talkPath(), kConversation, [&](ShimRunOptions& o) { o.fileSizeLimit = limit; });
  EXPECT_EQ(talked.signal, 0);
  EXPECT_EQ(talked.exitStatus, 1) << talked.console;
  EXPECT_TRUE(contains(talked.console, kWriteError));
  EXPECT_EQ(lossesSince(learned, files()), "");
  EXPECT_EQ(pairProblems(files()), "");

  writeLearningFiles(directory_->path(), learned);
  const RunResult seeded =
      run(seeddictPath(), "y\n", [&](ShimRunOptions& o) { o.fileSizeLimit = 1024; });
  EXPECT_EQ(seeded.signal, 0);
  EXPECT_EQ(seeded.exitStatus, 1) << seeded.console;
  EXPECT_TRUE(contains(seeded.console, "FILE write error")) << seeded.console;
  EXPECT_EQ(describeDifference(learned, files()), "");
}

// ---- seeddict beside talk ----

// A statement whose one candidate is a word no memory holds, so talk asks about it; the
// answer, which holds the word too; the end. The word is unique to `number`.
std::string wordFor(int number) {
  static const char* const kana[] = {"ぬ", "ぷ", "ぺ", "ぽ", "ぴ", "ぱ", "ね", "の",
                                     "ふ", "へ", "ほ", "む", "め", "も", "ゆ", "よ"};
  // Three digits, never the same three (a character three times in a row is no usable line).
  int code = number % (16 * 16 * 16 - 16);
  code += code / 272 + 1; // skips 0x000, 0x111, ... 0xFFF
  return std::string("ぺけ") + kana[code >> 8 & 15] + kana[code >> 4 & 15] + kana[code & 15];
}

std::string learningInput(const std::string& word) {
  return utf8FromSjis(word + " を みた\n" + word + " は ちいさな どうぶつ\n\n");
}

// Every entry of one of our words points only at sentences that hold the word: a talk
// that learned into a BUN.DAT that had been replaced leaves links to sentences that are
// not there, or to others.
std::string linksProblems(const FileSet& pair, const std::string& prefix) {
  const std::string problems = pairProblems(pair);
  if (!problems.empty()) return problems;
  const std::string& sentences = pair.at(kSentenceFile);
  for (const std::string_view record : splitRecords(pair.at(kIndexFile), kEntrySize)) {
    const Entry entry = decodeEntry(record);
    if (entry.word.compare(0, prefix.size(), prefix) != 0) continue;
    for (const std::uint16_t number : entry.numbers) {
      const std::string text = sentenceText(
          std::string_view(sentences).substr((number - 1) * std::size_t{kSentenceSize}, kSentenceSize));
      if ((" " + text + " ").find(" " + entry.word + " ") == std::string::npos) {
        return "the entry of " + utf8FromSjis(entry.word) + " points at sentence " +
               std::to_string(number) + ", which does not hold it";
      }
    }
  }
  return "";
}

// The race made certain: talk waits a second before it takes its lock, and a whole
// seeddict runs in that second. talk must then work on the new pair (or be refused),
// never on the pair that was replaced.
TEST_F(HostileEnvironment, ASeeddictJustBeforeTalksLockIsNeverMissed) {
  writeLearningFiles(directory_->path(), learnedPair());
  const std::string word = wordFor(1);
  RunResult talked;
  std::thread talkThread([&] {
    talked = run(talkPath(), learningInput(word),
                 [](ShimRunOptions& o) { o.environment = {"KOTOBA_FAULT=flock:1:delay"}; });
  });
  ::usleep(300 * 1000);
  const RunResult seeded = run(seeddictPath(), "y\n");
  talkThread.join();
  ASSERT_EQ(seeded.exitStatus, 0) << seeded.console;
  ASSERT_EQ(talked.exitStatus, 0) << talked.console;
  ASSERT_TRUE(contains(talked.console, kLearnedFarewell)) << talked.console;
  const FileSet after = files();
  EXPECT_EQ(linksProblems(after, "ぺけ"), "");
  EXPECT_NE(after.at(kSentenceFile).find(word + " を みた"), std::string::npos)
      << "what talk learned is not in BUN.DAT";
  EXPECT_EQ(after.at(kSentenceFile).substr(0, seedFiles().at(kSentenceFile).size()),
            seedFiles().at(kSentenceFile));
}

// talk and seeddict loops side by side, the files looked at between runs under the
// memory lock: every link of what talk learned points at a sentence that holds its word,
// and every talk either learned or was refused. KOTOBA_SOAK_SECONDS sets the length.
TEST_F(HostileEnvironment, TalkAndSeeddictLoopsSideBySide) {
  const char* setting = std::getenv("KOTOBA_SOAK_SECONDS");
  const double seconds = setting != nullptr ? std::atof(setting) : (sanitized() ? 2 : 4);
  writeLearningFiles(directory_->path(), seedFiles());
  std::atomic<bool> stop{false};
  std::atomic<int> seeded{0};
  std::atomic<int> seedRefused{0};
  std::thread seeder([&] {
    while (!stop) {
      const RunResult result = run(seeddictPath(), "y\n");
      (contains(result.console, kSuccess) ? seeded : seedRefused)++;
    }
  });
  const double start = monotonicSeconds();
  int learned = 0;
  int refused = 0;
  std::string problem;
  for (int number = 0; secondsSince(start) < seconds && problem.empty(); ++number) {
    const RunResult result = run(talkPath(), learningInput(wordFor(number)));
    if (result.exitStatus == 255 && contains(result.console, kInUse)) {
      ++refused;
    } else if (result.exitStatus == 0 && contains(result.console, kLearnedFarewell)) {
      ++learned;
    } else {
      problem = "talk neither learned nor was refused: status " +
                std::to_string(result.exitStatus) + "\n" + result.console;
      break;
    }
    // A look at the pair that no program changes meanwhile.
    const int folder = ::open(directory_->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::flock(folder, LOCK_EX);
    problem = linksProblems(files(), "ぺけ");
    ::close(folder);
  }
  stop = true;
  seeder.join();
  EXPECT_EQ(problem, "");
  EXPECT_GT(learned, 0);
  EXPECT_GT(seeded.load(), 0);
  std::printf("%.1f s: %d talks learned, %d refused; %d seeddicts replaced the pair, %d refused\n",
              secondsSince(start), learned, refused, seeded.load(), seedRefused.load());
}

} // namespace
} // namespace robustness
