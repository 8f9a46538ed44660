// talk killed with SIGKILL at random moments of a conversation on large files: after the
// next start's repair, the files must show a state that the same conversation without the
// kill passed through (a torn last transfer cut away), and talk must go on normally.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>

#include "harness.h"
#include "learning_model.h"

namespace robustness {
namespace {

struct Budget {
  int sentences;
  int words;
  int lines;
  int maxRuns;
  double maxSeconds;
};

Budget budget() {
  if (sanitized()) return {12000, 9000, 40, 300, 40};
  return {32000, 22000, 60, 300, 40};
}

TEST(CrashSafety, KillsAtRandomMomentsLeaveAStateOfTheConversation) {
  const Budget limits = budget();
  const std::string exclusion = exclusionText(exclusionSourcePath());
  Random random(99);
  std::set<std::string> taken;
  FileSet original = seedFiles();
  std::vector<std::string> known = seedWords(original, exclusion);
  for (const std::string& word : known) taken.insert(word);
  const std::vector<std::string> vocabulary =
      growLearningFiles(original, limits.sentences, limits.words, random, exclusion, taken);
  known.insert(known.end(), vocabulary.begin(), vocabulary.begin() + 200);
  const Conversation conversation = makeConversation(limits.lines, random, known, exclusion, taken);
  const std::string input = conversation.pipedInput();

  ScratchFolder directory("crash");
  writeFile((directory / "JYOGAI.TNG"), readFile(exclusionSourcePath()));
  const auto run = [&](const std::string& text, double killAfter,
                       std::vector<std::string> environment = {}) {
    ShimRunOptions options;
    options.directory = directory.path();
    options.input = text;
    options.killAfterSeconds = killAfter;
    options.environment = std::move(environment);
    return runProgram(talkPath(), {}, options);
  };

  // The conversation without a kill, and every operation it made.
  writeLearningFiles(directory.path(), original);
  const std::string logPath = (directory / "operations.log");
  const RunResult clean = run(input, -1, {"KOTOBA_FAULT_LOG=" + logPath});
  ASSERT_EQ(clean.exitStatus, 0) << clean.console;
  ASSERT_TRUE(contains(clean.console, kFarewell));
  const std::vector<Operation> log = readOperationLog(logPath);
  const FileSet final = readLearningFiles(directory.path());
  ASSERT_EQ(describeDifference(replay(original, log, log.size()), final), "");
  ASSERT_GT(final.at(kSentenceFile).size(), original.at(kSentenceFile).size());
  ASSERT_GT(final.at(kIndexFile).size(), original.at(kIndexFile).size());
  // The same conversation again, without the log (which slows it down): the same files,
  // and the time over which the kills are spread.
  writeLearningFiles(directory.path(), original);
  const RunResult timed = run(input, -1);
  ASSERT_EQ(timed.exitStatus, 0);
  ASSERT_EQ(describeDifference(final, readLearningFiles(directory.path())), "")
      << "two runs of the same conversation differ";
  std::size_t changes = 0;
  for (const Operation& operation : log) changes += operation.changesFiles() ? 1 : 0;

  // A short conversation after the repair: a question about a known word, a new word and
  // its answer.
  const std::string nextInput =
      utf8FromSjis(vocabulary[1] + " は どこ ？\n" + "ぺけぽ ぬぷ だよ\n" + "ぬぷ は ぺけぽ の なかま\n");

  std::uniform_real_distribution<double> moment(0, timed.seconds);
  const double start = monotonicSeconds();
  int kills = 0;
  int finished = 0;
  std::map<std::size_t, int> statesSeen;
  for (int attempt = 0; attempt < limits.maxRuns && secondsSince(start) < limits.maxSeconds;
       ++attempt) {
    writeLearningFiles(directory.path(), original);
    const double delay = moment(random);
    const RunResult killed = run(input, delay);
    const std::string context = "killed after " + std::to_string(delay) + " s (run " +
                                std::to_string(attempt) + ")";
    if (killed.signal != SIGKILL) {
      // The conversation was over before the kill.
      ASSERT_EQ(killed.exitStatus, 0) << context << "\n" << killed.console;
      ASSERT_EQ(describeDifference(final, readLearningFiles(directory.path())), "") << context;
      ++finished;
      continue;
    }
    ++kills;
    const RunResult repair = run("", -1);
    ASSERT_EQ(repair.exitStatus, 0) << context << "\n" << repair.console;
    ASSERT_TRUE(contains(repair.console, kNothingLearned)) << context;

    const FileSet repaired = readLearningFiles(directory.path());
    const std::optional<std::size_t> state = matchingPrefix(original, log, repaired);
    ASSERT_TRUE(state.has_value())
        << context << ": the files are no state of the conversation; against its end: "
        << describeDifference(final, repaired);
    ++statesSeen[*state];
    ASSERT_EQ(sentenceFileProblems(repaired.at(kSentenceFile)), "") << context;
    ASSERT_EQ(indexFileProblems(repaired.at(kIndexFile), repaired.at(kSentenceFile).size() / 68),
              "")
        << context;

    const RunResult next = run(nextInput, -1);
    ASSERT_EQ(next.exitStatus, 0) << context << "\n" << next.console;
    ASSERT_TRUE(contains(next.console, kFarewell)) << context;
    ASSERT_EQ(lossesSince(repaired, readLearningFiles(directory.path())), "") << context;
  }
  EXPECT_GT(kills, 20) << "too few kills to tell anything";
  std::printf("%d kills, %d runs ended first, %zu distinct states of %zu file changes, %.1f s\n",
              kills, finished, statesSeen.size(), changes, secondsSince(start));
}

// The oracle itself: states of a small made-up run are recognised, torn ones too, and
// anything else is not.
TEST(CrashSafety, TheStateOracleTellsRunStatesFromOthers) {
  const FileSet start = {{kSentenceFile, std::string(2 * 68, 's')},
                         {kIndexFile, std::string(3 * 46, 'i')}};
  const auto write = [](const char* file, long long offset, std::string data) {
    Operation operation;
    operation.kind = "pwrite";
    operation.file = file;
    operation.offset = offset;
    operation.count = static_cast<long long>(data.size());
    operation.result = operation.count;
    operation.data = std::move(data);
    return operation;
  };
  const std::vector<Operation> log = {write(kSentenceFile, 136, std::string(68, 'a')),
                                      write(kIndexFile, 46, std::string(46, 'b')),
                                      write(kSentenceFile, 204, std::string(68, 'c')),
                                      write(kIndexFile, 46, std::string(46, 'd'))};
  for (std::size_t k = 0; k <= log.size(); ++k) {
    EXPECT_EQ(matchingPrefix(start, log, replay(start, log, k)), k);
  }
  FileSet torn = replay(start, log, 1);
  applyPart(torn, log[1], 20); // half an entry rewritten in place
  EXPECT_EQ(matchingPrefix(start, log, torn), 1u);
  FileSet tornAppend = replay(start, log, 2);
  applyPart(tornAppend, log[2], 30); // cut by the repair
  EXPECT_EQ(matchingPrefix(start, log, afterRepair(tornAppend)), 2u);

  FileSet foreign = replay(start, log, 2);
  foreign[kSentenceFile][5] = 'x'; // a byte no operation wrote
  EXPECT_FALSE(matchingPrefix(start, log, foreign).has_value());
  FileSet mixed = replay(start, log, 4);
  mixed[kIndexFile][50] = 'b'; // inside a written range, but no state has it
  EXPECT_FALSE(matchingPrefix(start, log, mixed).has_value());
  FileSet lost = replay(start, log, 3);
  lost[kSentenceFile].resize(68); // a whole record gone
  EXPECT_FALSE(matchingPrefix(start, log, lost).has_value());
}

} // namespace
} // namespace robustness
