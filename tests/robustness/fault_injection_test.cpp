// Faults injected under the real programs, one operation at a time: every write of a
// scripted conversation and of seeddict fails, falls short, or kills the program, and the
// files must then hold exactly what was written before, once the next start has repaired
// them.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <sstream>

#include "harness.h"
#include "learning_model.h"

namespace robustness {
namespace {

const std::string kAsked = utf8(u8"」 って ");

// A word that has two entries in the index, or empty.
std::string wordTwice(const std::string& index) {
  std::set<std::string> words;
  for (const std::string_view record : splitRecords(index, kEntrySize)) {
    const std::string word = decodeEntry(record).word;
    if (!words.insert(word).second) return utf8FromSjis(word);
  }
  return "";
}

// The end of what a program wrote to the console, where its last message stands.
std::string lastWords(const std::string& console) {
  const std::size_t keep = 160;
  std::size_t start = console.size() > keep ? console.size() - keep : 0;
  while (start > 0 && (static_cast<unsigned char>(console[start]) & 0xC0) == 0x80) --start;
  return "console ends: " + console.substr(start);
}

std::string faultSetting(const Operation& operation, const std::string& mode) {
  return "KOTOBA_FAULT=" + operation.kind + ":" + std::to_string(operation.number) + ":" + mode;
}

std::string describe(const Operation& operation, const std::string& mode) {
  std::ostringstream text;
  text << operation.kind << " #" << operation.number << " (" << mode << ") on " << operation.file
       << " at " << operation.offset << ", " << operation.data.size() << " bytes";
  return text.str();
}

bool isTransfer(const Operation& operation) {
  return operation.kind == "write" || operation.kind == "pwrite";
}

// A write that changes bytes already in the file, rather than appending.
bool rewritesInPlace(const FileSet& before, const Operation& operation) {
  const auto found = before.find(operation.file);
  return found != before.end() &&
         static_cast<std::size_t>(operation.offset) < found->second.size();
}

// One conversation of talk over small learning files, run once without faults; every
// faulty run is held against it.
class TalkFaults : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    exclusion_ = new std::string(exclusionText(exclusionSourcePath()));
    Random random(20240611);
    std::set<std::string> taken;
    FileSet files = seedFiles();
    for (const std::string& word : seedWords(files, *exclusion_)) taken.insert(word);
    std::vector<std::string> known = growLearningFiles(files, 40, 30, random, *exclusion_, taken);
    for (const std::string& word : seedWords(seedFiles(), *exclusion_)) known.push_back(word);
    original_ = new FileSet(files);
    const int lines = 24;
    conversation_ = new Conversation(makeConversation(lines, random, known, *exclusion_, taken));
  }
  static void TearDownTestSuite() {
    delete exclusion_;
    delete original_;
    delete conversation_;
  }

  void SetUp() override {
    directory_ = std::make_unique<ScratchFolder>("faults");
    writeFile((*directory_ / "JYOGAI.TNG"), readFile(exclusionSourcePath()));
    const FaultFree run = runWithoutFaults(*original_);
    log_ = run.log;
    final_ = run.files;
    console_ = run.console;
  }

  struct FaultFree {
    std::vector<Operation> log;
    FileSet files;
    std::string console;
  };

  // The conversation without faults over `start`: the log must account for every byte
  // that changed, and the conversation must have learned something.
  FaultFree runWithoutFaults(const FileSet& start) {
    writeLearningFiles(directory_->path(), start);
    const std::string logPath = (*directory_ / "operations.log");
    removeFile(logPath);
    const RunResult result = talk(conversation_->pipedInput(), {"KOTOBA_FAULT_LOG=" + logPath});
    EXPECT_EQ(result.exitStatus, 0) << lastWords(result.console);
    EXPECT_TRUE(contains(result.console, kFarewell));
    EXPECT_TRUE(contains(result.console, kAsked)) << "the conversation never asked a question";
    FaultFree run{readOperationLog(logPath), readLearningFiles(directory_->path()), result.console};
    EXPECT_EQ(describeDifference(replay(start, run.log, run.log.size()), run.files), "")
        << "a change to the files went past the fault library";
    EXPECT_EQ(sentenceFileProblems(run.files[kSentenceFile]), "");
    EXPECT_EQ(indexFileProblems(run.files[kIndexFile], run.files[kSentenceFile].size() / 68), "");
    return run;
  }

  RunResult talk(const std::string& input, std::vector<std::string> environment) {
    ShimRunOptions options;
    options.directory = directory_->path();
    options.input = input;
    options.environment = std::move(environment);
    options.timeoutSeconds = 60;
    return runProgram(talkPath(), {}, options);
  }

  // The next start: it repairs the files, and with no input says farewell at once.
  void restartAndRepair(const std::string& context) {
    const RunResult result = talk("", {});
    EXPECT_EQ(result.exitStatus, 0) << context << "\n" << lastWords(result.console);
    EXPECT_TRUE(contains(result.console, kNothingLearned)) << context;
  }

  // The faulty run, from the original files; its own log is kept for the checks.
  RunResult runWithFault(const Operation& operation, const std::string& mode) {
    writeLearningFiles(directory_->path(), *original_);
    const std::string logPath = (*directory_ / "faulty.log");
    removeFile(logPath);
    const RunResult result = talk(conversation_->pipedInput(),
                                  {faultSetting(operation, mode), "KOTOBA_FAULT_LOG=" + logPath});
    const std::vector<Operation> faultyLog = readOperationLog(logPath);
    EXPECT_EQ(describeDifference(replay(*original_, faultyLog, faultyLog.size()),
                                 readLearningFiles(directory_->path())),
              "")
        << "a change went past the fault library: " << describe(operation, mode);
    return result;
  }

  std::size_t indexOf(const Operation& operation) const {
    return static_cast<std::size_t>(&operation - log_.data());
  }

  std::vector<const Operation*> operationsOf(std::initializer_list<const char*> kinds) const {
    std::vector<const Operation*> result;
    for (const Operation& operation : log_) {
      if (std::find(kinds.begin(), kinds.end(), operation.kind) != kinds.end()) {
        result.push_back(&operation);
      }
    }
    return result;
  }

  // At most `limit` of `operations` of each kind on each file, spread evenly over the
  // run; the sanitizer build takes fewer.
  static std::vector<const Operation*> spread(const std::vector<const Operation*>& operations,
                                              std::size_t limit) {
    if (sanitized()) limit = (limit + 2) / 3;
    std::map<std::string, std::vector<const Operation*>> groups;
    for (const Operation* operation : operations) {
      groups[operation->kind + " " + operation->file].push_back(operation);
    }
    std::vector<const Operation*> result;
    for (const auto& [group, members] : groups) {
      const std::size_t take = std::min(limit, members.size());
      for (std::size_t i = 0; i < take; ++i) result.push_back(members[i * members.size() / take]);
    }
    return result;
  }

  // Whatever the fault, nothing that had been written before it is lost, the files keep
  // their layout, and the next conversation goes on normally.
  void expectNothingLostAfter(const Operation& operation, const std::string& mode,
                              const RunResult& result) {
    const std::string context = describe(operation, mode) + "\n" + lastWords(result.console);
    const FileSet before = replay(*original_, log_, indexOf(operation));
    if (result.exitStatus == 255) {
      EXPECT_EQ(describeDifference(*original_, readLearningFiles(directory_->path())), "")
          << "a failed start must leave the files alone: " << context;
      return;
    }
    if (result.exitStatus == 1) {
      EXPECT_TRUE(contains(result.console, kWriteError)) << context;
    } else {
      EXPECT_EQ(result.exitStatus, 0) << context;
      EXPECT_TRUE(contains(result.console, kFarewell)) << context;
    }
    restartAndRepair(context);
    const FileSet after = readLearningFiles(directory_->path());
    EXPECT_EQ(lossesSince(before, after), "") << context;
    EXPECT_EQ(sentenceFileProblems(after.at(kSentenceFile)), "") << context;
    EXPECT_EQ(indexFileProblems(after.at(kIndexFile), after.at(kSentenceFile).size() / 68), "")
        << context;
    const RunResult next = talk(conversation_->pipedInput(), {});
    EXPECT_EQ(next.exitStatus, 0) << "the next conversation: " << context;
  }

  static std::string* exclusion_;
  static FileSet* original_;
  static Conversation* conversation_;
  std::unique_ptr<ScratchFolder> directory_;
  std::vector<Operation> log_;
  FileSet final_;
  std::string console_;
};

std::string* TalkFaults::exclusion_ = nullptr;
FileSet* TalkFaults::original_ = nullptr;
Conversation* TalkFaults::conversation_ = nullptr;

// Every write of the conversation fails (nothing written) or falls short on a full disk:
// talk reports the write error with status 1, and after the next start the files are
// exactly what the fault-free run had written before that write, with a torn append cut.
TEST_F(TalkFaults, EveryFailedWriteEndsTheConversationAndKeepsWhatCameBefore) {
  const std::vector<const Operation*> writes = operationsOf({"write", "pwrite"});
  ASSERT_GE(writes.size(), 10u);
  int appends = 0;
  int rewrites = 0;
  for (const Operation* write : writes) {
    const FileSet before = replay(*original_, log_, indexOf(*write));
    (rewritesInPlace(before, *write) ? rewrites : appends)++;
    for (const std::string mode : {"eio", "short"}) {
      const RunResult result = runWithFault(*write, mode);
      const std::string context = describe(*write, mode) + "\n" + lastWords(result.console);
      EXPECT_EQ(result.exitStatus, 1) << context;
      EXPECT_TRUE(contains(result.console, kWriteError)) << context;
      EXPECT_FALSE(contains(result.console, kFarewell)) << context;

      FileSet expected = before;
      if (mode == std::string("short")) applyPart(expected, *write, write->data.size() / 2);
      EXPECT_EQ(describeDifference(expected, readLearningFiles(directory_->path())), "")
          << "before the restart: " << context;
      restartAndRepair(context);
      const FileSet repaired = readLearningFiles(directory_->path());
      EXPECT_EQ(describeDifference(afterRepair(expected), repaired), "") << context;
      EXPECT_EQ(sentenceFileProblems(repaired.at(kSentenceFile)), "") << context;
      // A rewrite in place torn in the middle cannot be told from a whole entry.
      if (mode == std::string("eio") || !rewritesInPlace(before, *write)) {
        EXPECT_EQ(indexFileProblems(repaired.at(kIndexFile),
                                    repaired.at(kSentenceFile).size() / 68), "")
            << context;
      }
      if (mode == std::string("eio")) {
        const RunResult next = talk(conversation_->pipedInput(), {});
        EXPECT_EQ(next.exitStatus, 0) << "the next conversation: " << context;
        EXPECT_TRUE(contains(next.console, kFarewell)) << context;
      }
    }
  }
  EXPECT_GT(appends, 4);
  EXPECT_GT(rewrites, 2);
  std::printf("%zu writes (%d appends, %d rewrites in place), each failed and cut short\n",
              writes.size(), appends, rewrites);
}

// A write that the system takes only in part is carried on until the record is whole:
// the run is the fault-free one, byte for byte.
TEST_F(TalkFaults, AWriteTakenInPartIsCompleted) {
  for (const Operation* write : operationsOf({"write", "pwrite"})) {
    const RunResult result = runWithFault(*write, "part");
    const std::string context = describe(*write, "part") + "\n" + lastWords(result.console);
    EXPECT_EQ(result.exitStatus, 0) << context;
    EXPECT_EQ(describeDifference(final_, readLearningFiles(directory_->path())), "") << context;
    EXPECT_TRUE(result.console == console_) << "the conversation went differently: " << context;
  }
}

// The process dies in the middle of each write (half of the record reached the file), or
// just after it: the next start leaves exactly the whole records written until then.
TEST_F(TalkFaults, ACrashAtAnyWriteLeavesTheStateBeforeOrAfterIt) {
  for (const Operation* write : operationsOf({"write", "pwrite"})) {
    for (const std::string mode : {"kill", "killafter"}) {
      const RunResult result = runWithFault(*write, mode);
      const std::string context = describe(*write, mode);
      EXPECT_EQ(result.signal, SIGKILL) << context;
      FileSet expected = replay(*original_, log_, indexOf(*write));
      if (mode == std::string("kill")) {
        applyPart(expected, *write, write->data.size() / 2);
      } else {
        apply(expected, *write);
      }
      restartAndRepair(context);
      const FileSet repaired = readLearningFiles(directory_->path());
      EXPECT_EQ(describeDifference(afterRepair(expected), repaired), "") << context;
      EXPECT_EQ(sentenceFileProblems(repaired.at(kSentenceFile)), "") << context;
    }
  }
}

// Start-up over files with a torn tail: each of its operations fails in turn. Either
// talk refuses to start (status 255) and has changed nothing, or it goes on, and then it
// must not lose or misplace anything.
TEST_F(TalkFaults, AFailedStartUpStepLosesNothing) {
  FileSet torn = *original_;
  torn[kSentenceFile] += std::string(30, 'x');
  torn[kIndexFile] += std::string(20, 'y');
  const FaultFree run = runWithoutFaults(torn);
  const auto firstTransfer = std::find_if(run.log.begin(), run.log.end(), [](const Operation& o) {
    return o.kind == "read" || o.kind == "pread" || isTransfer(o);
  });
  ASSERT_NE(firstTransfer, run.log.begin());
  for (auto operation = run.log.begin(); operation != firstTransfer; ++operation) {
    writeLearningFiles(directory_->path(), torn);
    const RunResult result = talk(conversation_->pipedInput(), {faultSetting(*operation, "eio")});
    const std::string context = describe(*operation, "eio") + "\n" + lastWords(result.console);
    if (result.exitStatus == 255) {
      // Refused: each file as it was, or already cut back to its whole records.
      const FileSet files = readLearningFiles(directory_->path());
      for (const auto& [name, bytes] : files) {
        EXPECT_TRUE(bytes == torn.at(name) || bytes == afterRepair(torn).at(name))
            << name << ": " << context;
      }
      continue;
    }
    EXPECT_EQ(result.exitStatus, 0) << context;
    restartAndRepair(context);
    const FileSet after = readLearningFiles(directory_->path());
    EXPECT_EQ(lossesSince(afterRepair(torn), after), "") << context;
    EXPECT_EQ(sentenceFileProblems(after.at(kSentenceFile)), "") << context;
    EXPECT_EQ(indexFileProblems(after.at(kIndexFile), after.at(kSentenceFile).size() / 68), "")
        << context;
    // What the conversation learned is there, where the fault-free run put it.
    EXPECT_EQ(describeDifference(run.files, after), "") << context;
  }
}

// Reads, seeks and the other operations of a conversation fail one at a time (a sample of
// the many reads): whatever talk then does, nothing learned before is lost and the files
// keep their layout.
TEST_F(TalkFaults, AFailedReadOrSeekLosesNothing) {
  std::vector<const Operation*> chosen = spread(operationsOf({"read", "pread"}), 15);
  for (const Operation* operation : spread(operationsOf({"lseek"}), 15)) {
    chosen.push_back(operation);
  }
  for (const Operation* operation : operationsOf({"fsync", "flock", "open", "ftruncate"})) {
    chosen.push_back(operation);
  }
  for (const Operation* operation : chosen) {
    const RunResult result = runWithFault(*operation, "eio");
    expectNothingLostAfter(*operation, "eio", result);
  }
  std::printf("%zu reads, seeks and other operations failed\n", chosen.size());
}

// A read that the system answers with only part of the bytes is carried on, as a write
// is: the conversation is the fault-free one.
TEST_F(TalkFaults, AReadAnsweredInPartIsCompleted) {
  for (const Operation* read : spread(operationsOf({"read", "pread"}), 20)) {
    const RunResult result = runWithFault(*read, "part");
    const std::string context = describe(*read, "part") + "\n" + lastWords(result.console);
    EXPECT_EQ(result.exitStatus, 0) << context;
    EXPECT_EQ(describeDifference(final_, readLearningFiles(directory_->path())), "") << context;
    EXPECT_TRUE(result.console == console_) << "the conversation went differently: " << context;
  }
}

// A read of the word index that fails is never "not found": the turn ends as a failed
// write does (the message, status 1), and no word gets a second entry. (The reads that
// deliver entries; one that only finds the end again after the last entry hides nothing.)
TEST_F(TalkFaults, AFailedReadOfTheWordIndexEndsTheTurnAndAddsNoSecondEntry) {
  std::vector<const Operation*> reads;
  for (const Operation* read : operationsOf({"read", "pread"})) {
    if (read->file == kIndexFile && read->result > 0) reads.push_back(read);
  }
  const std::vector<const Operation*> chosen = spread(reads, 30);
  ASSERT_GE(chosen.size(), 5u);
  for (const Operation* read : chosen) {
    const RunResult result = runWithFault(*read, "eio");
    const std::string context = describe(*read, "eio") + "\n" + lastWords(result.console);
    EXPECT_EQ(result.exitStatus, 1) << context;
    EXPECT_TRUE(contains(result.console, kWriteError)) << context;
    const FileSet files = readLearningFiles(directory_->path());
    EXPECT_EQ(wordTwice(files.at(kIndexFile)), "") << context;
    EXPECT_EQ(lossesSince(replay(*original_, log_, indexOf(*read)), files), "") << context;
  }
  std::printf("%zu reads of the word index failed\n", chosen.size());
}

// What a turn wrote reaches the disk in an order that a power cut cannot turn into a link
// to a missing sentence: every sentence appended to BUN.DAT is synced before MATRIX.DAT is
// written again. One sync per sentence, so at most two a turn and none for a turn that
// wrote no sentence; MATRIX.DAT itself is never synced.
TEST_F(TalkFaults, EverySentenceIsOnDiskBeforeTheLinksToIt) {
  int sentences = 0;
  int syncs = 0;
  bool unsynced = false;
  for (const Operation& operation : log_) {
    if (isTransfer(operation) && operation.file == kSentenceFile) {
      ++sentences;
      unsynced = true;
    } else if (operation.kind == "fsync") {
      EXPECT_EQ(operation.file, kSentenceFile);
      ++syncs;
      unsynced = false;
    } else if (isTransfer(operation) && operation.file == kIndexFile) {
      EXPECT_FALSE(unsynced) << "written before the sentence it may point at was synced: "
                             << describe(operation, "none");
    }
  }
  EXPECT_GT(sentences, 4);
  EXPECT_EQ(syncs, sentences);
}

// seeddict replacing a learned pair: every operation on the files fails, falls short or
// kills it in turn. A reported failure leaves the learned pair as it was; success leaves
// the fresh seed pair; a crash leaves one of the two, whole; never half of each.
class SeeddictFaults : public ::testing::Test {
protected:
  void SetUp() override {
    directory_ = std::make_unique<ScratchFolder>("seeddict");
    writeFile((*directory_ / "JYOGAI.TNG"), readFile(exclusionSourcePath()));
    Random random(7);
    std::set<std::string> taken;
    learned_ = seedFiles();
    growLearningFiles(learned_, 25, 20, random, exclusionText(exclusionSourcePath()), taken);
    writeLearningFiles(directory_->path(), learned_);
    const std::string logPath = (*directory_ / "operations.log");
    const RunResult result = seeddict({"KOTOBA_FAULT_LOG=" + logPath});
    ASSERT_EQ(result.exitStatus, 0) << lastWords(result.console);
    ASSERT_TRUE(contains(result.console, "Making of a dictionary was successful"));
    log_ = readOperationLog(logPath);
    ASSERT_EQ(describeDifference(seedFiles(), readLearningFiles(directory_->path())), "");
  }

  RunResult seeddict(std::vector<std::string> environment) {
    ShimRunOptions options;
    options.directory = directory_->path();
    options.input = "y\n";
    options.environment = std::move(environment);
    return runProgram(seeddictPath(), {}, options);
  }

  // The pair once a program has started over it (and completed a pending replacement):
  // the learned pair or the fresh one, with no temporary file or marker left.
  std::string pairState() {
    const FileSet files = readLearningFiles(directory_->path());
    if (describeDifference(learned_, files).empty()) return "learned";
    if (describeDifference(seedFiles(), files).empty()) return "fresh";
    return "mixed: against the learned pair " + describeDifference(learned_, files) +
           "; against the fresh pair " + describeDifference(seedFiles(), files);
  }

  void expectTalkStarts(const std::string& context) {
    ShimRunOptions options;
    options.directory = directory_->path();
    const RunResult result = runProgram(talkPath(), {}, options);
    EXPECT_EQ(result.exitStatus, 0) << context << "\n" << lastWords(result.console);
  }

  const Operation& firstRenameOf() const {
    for (const Operation& operation : log_) {
      if (operation.kind == "rename") return operation;
    }
    return log_.back();
  }

  std::unique_ptr<ScratchFolder> directory_;
  FileSet learned_;
  std::vector<Operation> log_;
};

TEST_F(SeeddictFaults, AFailureIsReportedAndKeepsTheLearnedPair) {
  int faults = 0;
  for (const Operation& operation : log_) {
    std::vector<std::string> modes = {"eio"};
    if (isTransfer(operation)) modes.push_back("short");
    for (const std::string& mode : modes) {
      writeLearningFiles(directory_->path(), learned_);
      const RunResult result = seeddict({faultSetting(operation, mode)});
      const std::string context = describe(operation, mode) + "\n" + lastWords(result.console);
      ++faults;
      const bool failed = contains(result.console, "FILE open error") ||
                          contains(result.console, "FILE write error");
      const bool succeeded = contains(result.console, "Making of a dictionary was successful");
      EXPECT_NE(failed, succeeded) << context;
      expectTalkStarts(context); // it completes a replacement left pending
      if (failed) {
        EXPECT_NE(result.exitStatus, 0) << context;
        // A failure leaves the learned pair, unless the new pair was already decided (its
        // marker whole): a failed rename or sync from the first rename on.
        const bool decided = &operation > &firstRenameOf();
        const std::string state = pairState();
        EXPECT_TRUE(state == "learned" || (decided && state == "fresh")) << context << ": " << state;
      } else {
        EXPECT_EQ(result.exitStatus, 0) << context;
        EXPECT_EQ(pairState(), "fresh") << context;
      }
    }
  }
  std::printf("%d faults under seeddict\n", faults);
}

TEST_F(SeeddictFaults, ACrashLeavesOneWholePair) {
  int faults = 0;
  for (const Operation& operation : log_) {
    for (const std::string mode : {"kill", "killafter"}) {
      writeLearningFiles(directory_->path(), learned_);
      const RunResult result = seeddict({faultSetting(operation, mode)});
      const std::string context = describe(operation, mode);
      EXPECT_EQ(result.signal, SIGKILL) << context;
      expectTalkStarts(context); // the repair runs here
      const std::string state = pairState();
      EXPECT_TRUE(state == "learned" || state == "fresh") << context << ": " << state;
      // Running it again clears what the crash left and completes the pair.
      const RunResult again = seeddict({});
      EXPECT_TRUE(contains(again.console, "Making of a dictionary was successful"))
          << context << "\n" << lastWords(again.console);
      EXPECT_EQ(describeDifference(seedFiles(), readLearningFiles(directory_->path())), "")
          << "after running again: " << context;
      ++faults;
    }
  }
  std::printf("%d crashes of seeddict\n", faults);
}

// The replacement's order on disk: both temporary files and the marker synced, the folder
// synced before the first rename (the marker's name with them) and again after the last
// one, before the marker goes; so a power cut can neither undo a replacement that was
// reported nor leave half of one.
TEST_F(SeeddictFaults, TheReplacementReachesTheDiskInItsOrder) {
  std::set<std::string> synced;
  bool folderSyncedSinceMarker = false;
  bool renamed = false;
  bool folderSyncedSinceRename = false;
  int renames = 0;
  for (const Operation& operation : log_) {
    if (operation.kind == "fsync" && operation.file == ".") {
      if (synced.count("PAIR.NEW") != 0) folderSyncedSinceMarker = true;
      if (renamed) folderSyncedSinceRename = true;
    } else if (operation.kind == "fsync") {
      synced.insert(operation.file);
    } else if (operation.kind == "rename") {
      for (const char* name : {"BUN.TMP", "MATRIX.TMP", "PAIR.NEW"}) {
        EXPECT_EQ(synced.count(name), 1u) << name << " not synced before " << operation.file;
      }
      EXPECT_TRUE(folderSyncedSinceMarker) << "the folder not synced before " << operation.file;
      renamed = true;
      folderSyncedSinceRename = false;
      ++renames;
    } else if (operation.kind == "unlink" && operation.file == "PAIR.NEW") {
      EXPECT_TRUE(folderSyncedSinceRename) << "the marker removed before the renames are on disk";
    }
  }
  EXPECT_EQ(renames, 2);
  EXPECT_TRUE(folderSyncedSinceRename) << "the renames are not followed by a sync of the folder";
}

} // namespace
} // namespace robustness
