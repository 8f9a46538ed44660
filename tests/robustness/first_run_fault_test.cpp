// kotoba-memory init, the first run that kotoba asks for, killed between any two of its
// operations on the memory (the pair, the folder, the word list and their temporaries),
// before and after each: the next init goes on to a whole memory, the fresh one or the
// one copied from an older checkout, with the list that goes with it, and nothing else
// in the folder. So it does from the leftovers of an older launcher's first run, and
// beside a second first run at the same time.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "learning_model.h"

namespace robustness {
namespace {

enum class Start { empty, fromCheckout, olderLaunchersCopy };

struct FirstRunCase {
  const char* name;
  Start start;
};
void PrintTo(const FirstRunCase& test, std::ostream* out) { *out << test.name; }

class FirstRunFaults : public ::testing::TestWithParam<FirstRunCase> {
protected:
  void SetUp() override {
    for (const std::string& folder : {seeds_, checkout_}) ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ShimRunOptions options;
    options.preload = false;
    for (const std::string& folder : {seeds_, checkout_}) {
      options.directory = folder;
      ASSERT_EQ(runProgram(seeddictPath(), {}, options).exitStatus, 0);
    }
    // The checkout's memory has learned a sentence, and has a list of its own.
    const std::string sentences = readFile(checkout_ + "/BUN.DAT");
    writeFile(checkout_ + "/BUN.DAT", sentences + sentences.substr(0, 68));
    writeFile(checkout_ + "/JYOGAI.TNG", "\x82\xc5\x82\xb7\r\n");
  }

  // The folder as the case starts it: missing, or with an older launcher's decided copy
  // half moved in and a staging copy beside it.
  void prepareStart() {
    ASSERT_EQ(std::system(("rm -rf '" + memory_ + "'").c_str()), 0);
    if (GetParam().start != Start::olderLaunchersCopy) return;
    const std::string decided = memory_ + "/first-run.new";
    const std::string staging = memory_ + "/first-run.tmp";
    for (const std::string& folder : {memory_, decided, staging}) ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    writeFile(memory_ + "/MATRIX.DAT", readFile(checkout_ + "/MATRIX.DAT")); // moved before the kill
    for (const char* name : {"BUN.DAT", "JYOGAI.TNG"}) {
      writeFile(decided + "/" + name, readFile(checkout_ + "/" + name));
    }
    writeFile(staging + "/BUN.DAT", "a copy cut short");
  }

  RunResult init(const std::string& plan, const std::string& log = {},
                 const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {"--memory", memory_, "init", "--exclusions",
                                          exclusionSourcePath()};
    if (GetParam().start == Start::fromCheckout) arguments.insert(arguments.end(), {"--from", checkout_});
    ShimRunOptions options;
    options.directory = root_.path();
    options.environment = {"KOTOBA_FAULT=" + plan, "KOTOBA_FAULT_WATCH=JYOGAI"};
    if (!log.empty()) options.environment.push_back("KOTOBA_FAULT_LOG=" + log);
    options.environment.insert(options.environment.end(), more.begin(), more.end());
    return runProgram(KOTOBA_MEMORY_TOOL_PATH, arguments, options);
  }

  // Empty, or what is wrong: the folder holds the whole memory the case makes, and only it.
  std::string wrongInMemory() const {
    const bool copied = GetParam().start != Start::empty;
    const std::set<std::string> whole = {"BUN.DAT", "JYOGAI.TNG", "MATRIX.DAT"};
    if (namesIn(memory_) != whole) {
      std::string names;
      for (const std::string& name : namesIn(memory_)) names += name + " ";
      return "the folder holds " + names;
    }
    for (const char* name : {"BUN.DAT", "MATRIX.DAT"}) {
      if (readFile(memory_ + "/" + name) != readFile((copied ? checkout_ : seeds_) + "/" + name)) {
        return std::string(name) + " is not the expected one";
      }
    }
    const std::string list = copied ? checkout_ + "/JYOGAI.TNG" : exclusionSourcePath();
    if (readFile(memory_ + "/JYOGAI.TNG") != readFile(list)) return "another JYOGAI.TNG";
    return {};
  }

  ScratchFolder root_{"first-run"};
  const std::string memory_ = root_ / "memory";
  const std::string seeds_ = root_ / "seeds";
  const std::string checkout_ = root_ / "checkout";
};

TEST_P(FirstRunFaults, KilledAnywhereTheNextRunMakesItWhole) {
  prepareStart();
  const std::string log = root_ / "operations.log";
  const RunResult clean = init("", log);
  ASSERT_EQ(clean.exitStatus, 0) << clean.console;
  ASSERT_EQ(wrongInMemory(), "");
  const std::vector<Operation> operations = readOperationLog(log);
  ASSERT_GE(operations.size(), 8u);
  int kills = 0;
  int tried = 0;
  for (const Operation& operation : operations) {
    // The sanitized programs run several times slower: there every fifth write will do.
    if (sanitized() && operation.kind == "pwrite" && operation.number % 5 != 1) continue;
    ++tried;
    for (const char* mode : {"kill", "killafter"}) {
      const std::string plan = operation.kind + ":" + std::to_string(operation.number) + ":" + mode;
      SCOPED_TRACE(plan + " (" + operation.file + ")");
      prepareStart();
      const RunResult killed = init(plan);
      if (killed.signal == 0) continue; // killafter on the last operation: it had ended
      ++kills;
      const RunResult next = init("");
      EXPECT_EQ(next.exitStatus, 0) << next.console;
      EXPECT_EQ(wrongInMemory(), "");
    }
  }
  EXPECT_GT(kills, tried); // both kills at each operation, but after the last one
}

// Two first runs at once: while one holds the lock (its first write or move waits), the other
// says that her memory is in use, status 3, and changes nothing; the first then makes
// the memory whole.
TEST_P(FirstRunFaults, ASecondRunMeanwhileSaysTheMemoryIsInUse) {
  prepareStart();
  const std::string log = root_ / "race.log";
  const std::string resume = root_ / "resume";
  const std::string paused = root_ / "paused";
  RunResult first;
  std::thread running([&] {
    // An older launcher's copy is only moved in: its first rename waits instead.
    const bool moves = GetParam().start == Start::olderLaunchersCopy;
    first = init(moves ? "rename:1:delay" : "pwrite:1:delay", log,
                 {"KOTOBA_FAULT_DELAY_MS=30000", "KOTOBA_FAULT_RESUME=" + resume,
                  "KOTOBA_FAULT_PAUSED=" + paused});
  });
  // The folder is listed once the first run is held at its delay, not merely past its lock:
  // what it creates on the way there is its own, not the second run's.
  const double started = monotonicSeconds();
  while ((!contains(readFile(log), " flock ") || !std::filesystem::exists(paused)) &&
         secondsSince(started) < 30) {
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  const std::set<std::string> during = namesIn(memory_);
  const RunResult second = init("");
  const std::set<std::string> after = namesIn(memory_);
  writeFile(resume, "");
  running.join();
  EXPECT_EQ(second.exitStatus, 3);
  EXPECT_EQ(second.output, "");
  EXPECT_EQ(second.console, "kotoba-memory: her memory in " + memory_ +
                                " is in use: end the other kotoba, talk or seeddict on it first\n");
  EXPECT_TRUE(during == after) << "the second run changed the folder";
  EXPECT_EQ(first.exitStatus, 0) << first.console;
  EXPECT_EQ(wrongInMemory(), "");
}

INSTANTIATE_TEST_SUITE_P(FirstRun, FirstRunFaults,
                         ::testing::Values(FirstRunCase{"Seeding", Start::empty},
                                           FirstRunCase{"CheckoutCopy", Start::fromCheckout},
                                           FirstRunCase{"OlderLaunchersCopy", Start::olderLaunchersCopy}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace robustness
