// kotoba-memory forget under the fault library: killed at each of its file operations
// (before it and after it), then followed by a start that completes what is pending
// (seeddict answered "n"), the memory is the pair as it was or the pair without the
// sentences forgotten, byte for byte, with nothing of the replacement left over; and
// the backup of a forget that took place holds the pair as it was.

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "learning_model.h"
#include "tests/support/record_bytes.h"

namespace robustness {
namespace {

// Equality compares both files, so a new sentence file beside an old index equals neither the old
// pair nor the new one and counts as a failure.
struct ForgetFaultPair {
  std::string sentences;
  std::string entries;
  bool operator==(const ForgetFaultPair&) const = default;
};

ForgetFaultPair pairOf(const std::string& folder) {
  return {readFile(folder + "/BUN.DAT"), readFile(folder + "/MATRIX.DAT")};
}

// Forgets sentence 2 and the range 5-6, three sentences in all. The plan goes to the fault library
// through the environment; without a log path no log entry is set.
RunResult forgetIn(const ScratchFolder& memory, const std::string& plan,
                   const std::string& log = {}) {
  ShimRunOptions options;
  options.directory = memory.path();
  options.environment = {"TZ=UTC", "KOTOBA_FAULT=" + plan};
  if (!log.empty()) options.environment.push_back("KOTOBA_FAULT_LOG=" + log);
  return runProgram(KOTOBA_MEMORY_TOOL_PATH, {"--memory", memory.path(), "forget", "2", "5-6"},
                    options);
}

// Goes one level deep: the files of each backup go first, because rmdir removes only an empty
// directory. The backups folder itself stays.
void removeBackupsIn(const std::string& backups) {
  for (const std::string& name : namesIn(backups)) {
    for (const std::string& file : namesIn(backups + "/" + name))
      removeFile(backups + "/" + name + "/" + file);
    ::rmdir((backups + "/" + name).c_str());
  }
}

TEST(ForgetFaults, AKillAtAnyStepLeavesTheOldPairOrTheNew) {
  ScratchFolder memory("forget");
  writeFile(memory / "JYOGAI.TNG", readFile(exclusionSourcePath()));
  ForgetFaultPair old;
  for (int n = 1; n <= 12; ++n) old.sentences += sentenceRecordBytes("s" + std::to_string(n));
  // Each entry links to its own sentence and to sentence 12, so w2, w5 and w6 each hold one link
  // to a forgotten sentence and one to a sentence that stays.
  for (int n = 1; n <= 11; ++n) {
    old.entries += wordEntryBytes("w" + std::to_string(n), {static_cast<std::uint16_t>(n), 12});
  }
  // Every forget starts from these same bytes, so the operation numbers logged by the clean run
  // still fit the killed runs.
  const auto putOld = [&] {
    writeFile(memory / "BUN.DAT", old.sentences);
    writeFile(memory / "MATRIX.DAT", old.entries);
  };
  putOld();
  const std::string logPath = memory / "operations.log";
  // The run without a fault supplies both the new pair to compare with and the list of operations
  // to kill at.
  const RunResult clean = forgetIn(memory, "", logPath);
  ASSERT_EQ(clean.exitStatus, 0) << clean.console;
  const ForgetFaultPair forgotten = pairOf(memory.path());
  // 12 records less 3 leave 9 of 68 bytes, 612 in all. This also proves that the new pair differs
  // from the old, so no result can count as both.
  ASSERT_EQ(forgotten.sentences.size(), 9u * 68);
  std::vector<Operation> steps;
  for (const Operation& operation : readOperationLog(logPath)) {
    // Reads and seeks change no file, so a kill there adds no new state on disk. The steps kept
    // hold their logged numbers, which the fault plan needs.
    if (operation.kind != "read" && operation.kind != "pread" && operation.kind != "lseek") {
      steps.push_back(operation);
    }
  }
  removeFile(logPath);
  ASSERT_GT(steps.size(), 10u);

  int kills = 0;
  int oldSeen = 0;
  int newSeen = 0;
  for (const Operation& step : steps) {
    for (const std::string mode : {"kill", "killafter"}) {
      // Backups of the round before must go, since the count below expects exactly one.
      removeBackupsIn(memory / "backups");
      putOld();
      // A step of kind flock with number 1 gives flock:1:kill, then flock:1:killafter.
      const std::string fault = step.kind + ":" + std::to_string(step.number) + ":" + mode;
      const std::string context = fault + " on " + step.file;
      const RunResult killed = forgetIn(memory, fault);
      // A forget that was not killed says nothing about recovery, so it is a failure and its
      // remaining checks are skipped, while the other faults still run.
      if (killed.signal != SIGKILL) {
        ADD_FAILURE() << context << ": not killed: " << killed.console;
        continue;
      }
      ++kills;
      // No fault is set here, and runProgram drops an inherited one, so the recovery itself runs
      // undisturbed.
      ShimRunOptions start;
      start.directory = memory.path();
      start.input = "n\n";
      const RunResult next = runProgram(seeddictPath(), {}, start);
      EXPECT_EQ(next.exitStatus, 0) << context << ": " << next.console;
      const ForgetFaultPair after = pairOf(memory.path());
      const bool isOld = after == old;
      const bool isNew = after == forgotten;
      EXPECT_TRUE(isOld || isNew) << context << ": " << after.sentences.size() << "+"
                                  << after.entries.size() << " bytes";
      // And the memory tool, after the start, finds a whole clean memory.
      ShimRunOptions check;
      check.directory = memory.path();
      EXPECT_EQ(runProgram(KOTOBA_MEMORY_TOOL_PATH, {"--memory", memory.path(), "check"}, check)
                    .exitStatus,
                0)
          << context;
      oldSeen += isOld;
      newSeen += isNew;
      for (const char* leftover : {"BUN.TMP", "MATRIX.TMP", "PAIR.NEW"}) {
        EXPECT_FALSE(fileExists(memory / leftover)) << context << ": " << leftover;
      }
      // A backup may exist even where the old pair still stands, so every one found is compared,
      // whichever pair is in place.
      for (const std::string& name : namesIn(memory / "backups")) {
        EXPECT_NE(name, ".incomplete") << context;
        EXPECT_EQ(pairOf(memory / ("backups/" + name)), old) << context << ": " << name;
      }
      if (isNew) {
        EXPECT_EQ(namesIn(memory / "backups").size(), 1u) << context;
      }
    }
  }
  // Seeing both outcomes shows that the kills fell on both sides of the moment the new pair takes
  // over.
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
  std::printf("%d kills of a forget, %d left the old pair, %d the new\n", kills, oldSeen, newSeen);
}

} // namespace
} // namespace robustness
