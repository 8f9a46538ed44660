// The cost of a line at full memory. For each memory size it makes up the learning files,
// then measures in one run:
//  - the real talk binary on two piped conversations, each line a statement of ten
//    candidates not stored yet: lines of words she knows (she recalls), and lines of
//    words that are all new (she asks, and the next line is the answer she learns, and
//    is itself such a line). The figure is the cost of a line beyond the same
//    conversation on the seed files, so that the fixed costs of a line (the screen, the
//    process) cancel out; and talk's peak resident memory;
//  - the time to read both files once with a plain 64 KiB read loop from the page cache,
//    in the same run: no scan of the files can be cheaper;
//  - talk's start-up on the files (an empty conversation), beyond the one on the seed files;
//  - at 10^5 and 10^6 entries, talk --segment on the lines of known words typed without
//    their spaces: the cost of such a line beyond the same lines on the seed files without
//    --segment (rejected there, as too long a run), less the loading of MeCab's dictionary
//    (an empty conversation with --segment against one without), so that MeCab's own work
//    on each line counts; beside it, the same lines typed with their spaces, both beyond
//    that one baseline; and talk's peak resident memory with the dictionary loaded.
// With --turns, also whole turns inside this process through the real operations and the
// record-by-record ones, with the read and write system calls of a turn.
// It prints figures only and asserts nothing about time.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/memory_generator.h"
#include "learning/record_formats.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"
#include "seeddict/seed_dictionary.h"
#include "talk/conversation.h"
#include "tests/support/reference_store.h"

namespace {

constexpr std::uint64_t kSeed = 20240611;
// Room for the lines that a conversation stores and the answers it learns.
constexpr int kFullSentences = 39900;

// The real files, with every read and write request counted.
class CountingFileSystem final : public ForwardingFileSystem {
public:
  explicit CountingFileSystem(FileSystem& real) : ForwardingFileSystem(real) {}
  long reads = 0;
  long writes = 0;
  long seeks = 0;

  std::int32_t size(int handle) override {
    ++seeks;
    return ForwardingFileSystem::size(handle);
  }
  int readAt(int handle, void* buffer, int count, std::int32_t offset) override {
    ++reads;
    return ForwardingFileSystem::readAt(handle, buffer, count, offset);
  }
  int writeAt(int handle, const void* buffer, int count, std::int32_t offset) override {
    ++writes;
    return ForwardingFileSystem::writeAt(handle, buffer, count, offset);
  }
};

// The read and write system calls of this process so far, as the kernel counts them in
// /proc/self/io (every read, pread, write and pwrite, whatever layer made it). Where the
// file is missing, the requests that the counting file system saw stand in.
class SystemCalls {
public:
  SystemCalls() : fd_(::open("/proc/self/io", O_RDONLY)) {
    long reads;
    long writes;
    if (fd_ >= 0 && sample(reads, writes) && sample(overhead_, writes)) overhead_ -= reads;
  }
  bool available() const { return fd_ >= 0; }
  bool sample(long& reads, long& writes) {
    char text[512];
    const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
    if (n <= 0) return false;
    text[n] = '\0';
    const char* r = std::strstr(text, "syscr:");
    const char* w = std::strstr(text, "syscw:");
    if (r == nullptr || w == nullptr) return false;
    reads = std::atol(r + 6);
    writes = std::atol(w + 6);
    return true;
  }
  long overhead() const { return overhead_; } // the reads that one sample itself adds

private:
  int fd_;
  long overhead_ = 0;
};

// Types the scripted keys; shows nothing.
class ScriptConsole final : public Console {
public:
  std::string keys;
  std::size_t position = 0;
  int readKey() override {
    if (position >= keys.size()) return kEndOfInput;
    return static_cast<unsigned char>(keys[position++]);
  }
  void writeText(const char*, int) override {}
  void writeControl(const char*) override {}
  using Console::writeText;
};

class BenchClock final : public Clock {
public:
  std::uint32_t seconds = 0;
  std::uint32_t nowSeconds() override { return seconds; }
  int localHour() override { return 12; }
  LocalTime localTime() override { return LocalTime{2026, 12, 20, 12, 0, 0}; }
};

// ---- Files and folders ---------------------------------------------------------------

bool copyFile(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(to.c_str(), "wb");
  bool ok = in != nullptr && out != nullptr;
  static char buffer[1 << 16];
  while (ok) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
    if (n == 0) break;
    ok = std::fwrite(buffer, 1, n, out) == n;
  }
  if (in != nullptr) std::fclose(in);
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  return ok;
}

long fileSize(const std::string& name) {
  struct stat attributes;
  return ::stat(name.c_str(), &attributes) == 0 ? static_cast<long>(attributes.st_size) : -1;
}

std::string readWhole(const std::string& name) {
  std::string bytes;
  std::FILE* in = std::fopen(name.c_str(), "rb");
  if (in == nullptr) return bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  std::fclose(in);
  return bytes;
}

// The folder's files: the seed memory of seeddict, extended, plus the shipped JYOGAI.TNG.
bool makeMemory(const std::string& folder, MemoryGenerator& generator, int sentences, int entries) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (::chdir(folder.c_str()) != 0) return false;
  ScriptConsole console;
  if (makeDictionary(posixFileSystem(), console, systemClock()) != 0) return false;
  return generator.extend(sentences, entries) &&
         copyFile(KOTOBA_SOURCE_DIR "/data/JYOGAI.TNG", folder + "/JYOGAI.TNG");
}

bool copyMemory(const std::string& from, const std::string& to) {
  if (::mkdir(to.c_str(), 0700) != 0 && errno != EEXIST) return false;
  for (const char* name : {kSentenceFileName, kIndexFileName, kExclusionFileName}) {
    if (!copyFile(from + "/" + name, to + "/" + name)) return false;
  }
  return true;
}

void removeFolder(const std::string& folder) {
  for (const char* name : {kSentenceFileName, kIndexFileName, kExclusionFileName, "talk.in"}) {
    ::unlink((folder + "/" + name).c_str());
  }
  ::rmdir(folder.c_str());
}

// ---- Measurements --------------------------------------------------------------------

struct TurnFigures {
  std::vector<double> seconds; // per turn, in order
  std::vector<long> reads;
  std::vector<long> writes;
  int turns() const { return static_cast<int>(seconds.size()); }
  double medianSeconds() const { return median(seconds); }
  // The mean over the first `turns` turns.
  static double mean(const std::vector<long>& counts, int turns) {
    long sum = 0;
    for (int i = 0; i < turns; ++i) sum += counts[static_cast<std::size_t>(i)];
    return turns > 0 ? static_cast<double>(sum) / turns : 0;
  }
};

// Turns on the folder's files, each from the same file sizes: after a turn the files are
// cut back to the length they had, so every turn stores a line into the same memory.
TurnFigures measureTurns(const std::string& folder, const TurnFileSteps& steps,
                         const std::vector<TurnScript>& scripts, double budget, int minTurns,
                         int maxTurns) {
  TurnFigures figures;
  if (::chdir(folder.c_str()) != 0) return figures;
  CountingFileSystem fileSystem(posixFileSystem());
  ScriptConsole console;
  BenchClock clock;
  Services services{console, clock};
  auto state = std::make_unique<ConversationState>();
  const char* argv[] = {"talk", nullptr};
  if (startTalk(*state, services, fileSystem, readTalkOptions(1, argv)) != 0) return figures;
  const std::int32_t sentenceSize = fileSystem.size(state->files.sentenceFile);
  const std::int32_t indexSize = fileSystem.size(state->files.indexFile);
  static SystemCalls systemCalls;

  const double started = now();
  for (int turn = 0; turn < maxTurns; ++turn) {
    if (turn >= minTurns && now() - started > budget) break;
    const TurnScript& script = scripts[static_cast<std::size_t>(turn) % scripts.size()];
    std::memset(state->lineBuffer, 0, sizeof state->lineBuffer);
    script.line.copy(state->lineBuffer, script.line.size());
    console.keys = script.answer + "\r";
    console.position = 0;
    clock.seconds = static_cast<std::uint32_t>(turn);
    fileSystem.reads = fileSystem.writes = 0;
    long readsBefore = 0;
    long writesBefore = 0;
    const bool counted = systemCalls.available() && systemCalls.sample(readsBefore, writesBefore);

    const double start = now();
    const int result = takeTurn(*state, services, steps);
    figures.seconds.push_back(now() - start);
    long readsAfter = 0;
    long writesAfter = 0;
    if (counted && systemCalls.sample(readsAfter, writesAfter)) {
      figures.reads.push_back(readsAfter - readsBefore - systemCalls.overhead());
      figures.writes.push_back(writesAfter - writesBefore);
    } else {
      figures.reads.push_back(fileSystem.reads);
      figures.writes.push_back(fileSystem.writes);
    }
    if (result != 1) std::fprintf(stderr, "turn %d ended with %d\n", turn, result);

    posixFileSystem().setLength(state->files.sentenceFile, sentenceSize);
    posixFileSystem().setLength(state->files.indexFile, indexSize);
  }
  fileSystem.close(state->files.sentenceFile);
  fileSystem.close(state->files.indexFile);
  if (::chdir("/") != 0) std::perror("chdir");
  return figures;
}

// ---- The run -------------------------------------------------------------------------

struct Options {
  std::vector<int> entries{0, 10000, 100000, 1000000, 3000000}; // 0: the seed files
  int lines = 80;
  int fewestRuns = 3;
  int mostRuns = 9;
  double budget = 2.0;
  bool turns = false;
  bool reference = true;
  std::string folder;
  std::string talk = KOTOBA_TALK_PATH;
  std::string before; // another talk binary measured beside it, for the gain
  bool processorTime = true; // talk's and the plain read's user and system time
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    auto value = [&](const char* prefix) -> const char* {
      const std::size_t length = std::strlen(prefix);
      return argument.compare(0, length, prefix) == 0 ? argv[i] + length : nullptr;
    };
    if (const char* list = value("--entries=")) {
      options.entries.clear();
      for (const char* p = list; *p != '\0';) {
        options.entries.push_back(std::atoi(p));
        while (*p != '\0' && *p != ',') ++p;
        if (*p == ',') ++p;
      }
    } else if (const char* lines = value("--lines=")) {
      options.lines = std::atoi(lines);
    } else if (const char* runs = value("--runs=")) {
      options.fewestRuns = std::max(1, std::atoi(runs));
      options.mostRuns = std::max(options.fewestRuns, options.mostRuns);
    } else if (const char* seconds = value("--budget=")) {
      options.budget = std::atof(seconds);
    } else if (argument == "--wall") {
      options.processorTime = false;
    } else if (argument == "--turns") {
      options.turns = true;
    } else if (argument == "--no-reference") {
      options.reference = false;
    } else if (const char* folder = value("--folder=")) {
      options.folder = folder;
    } else if (const char* talk = value("--talk=")) {
      options.talk = talk;
    } else if (const char* before = value("--before=")) {
      options.before = before;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--entries=10000,...] [--lines=N] [--runs=N] [--budget=SECONDS]\n"
                   "          [--turns [--no-reference]] [--folder=DIR] [--talk=PATH]\n"
                   "          [--before=PATH] [--wall]\n"
                   "  --entries    MATRIX.DAT sizes; every size has %d sentences (the seed\n"
                   "               memory, 0, is always made: it is the baseline)\n"
                   "  --lines      lines of each piped conversation of talk (0: none; at most 100)\n"
                   "  --runs       fewest runs of each conversation (more while within the budget)\n"
                   "  --budget     seconds of runs (or turns) per measurement\n"
                   "  --turns      also whole turns inside the benchmark, with the record-by-record\n"
                   "               store beside them unless --no-reference\n"
                   "  --folder     where the files are made (default: a new folder in $TMPDIR)\n"
                   "  --talk       the talk binary (default: the one built)\n"
                   "  --before     an earlier talk binary, run on the same conversations\n"
                   "  --wall       wall-clock time rather than processor time (user and system)\n",
                   argv[0], kFullSentences);
      return false;
    }
  }
  // talk runs in the memory folder: its path must not depend on the current directory.
  for (std::string* binary : {&options.talk, &options.before}) {
    if (binary->empty()) continue;
    char* absolute = ::realpath(binary->c_str(), nullptr);
    if (absolute == nullptr) {
      std::fprintf(stderr, "%s: no such program\n", binary->c_str());
      return false;
    }
    *binary = absolute;
    std::free(absolute);
  }
  if (std::find(options.entries.begin(), options.entries.end(), 0) == options.entries.end()) {
    options.entries.insert(options.entries.begin(), 0);
  }
  options.lines = std::min(options.lines, kMaxSentences - kFullSentences);
  return true;
}

struct TalkRun {
  double seconds = 0;          // wall-clock
  double processorSeconds = 0; // user and system time of talk
  long peakKiB = 0;
  int status = -1;
};

// Started as `store_bench --launch-talk TALK FOLDER [OPTION]`: runs talk (with OPTION) in
// FOLDER on the conversation in talk.in and prints its wall time, peak resident memory and exit
// status. Started from this small, fresh process rather than from the benchmark, whose
// made-up vocabulary takes hundreds of MiB that a fork would lend it for a moment.
int launchTalk(const char* talk, const char* folder, const char* option) {
  const double start = now();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder) != 0) ::_exit(127);
    const int input = ::open("talk.in", O_RDONLY);
    const int nothing = ::open("/dev/null", O_WRONLY);
    if (input < 0 || nothing < 0) ::_exit(127);
    ::dup2(input, 0);
    ::dup2(nothing, 1);
    ::dup2(nothing, 2);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::execl(talk, "talk", option, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (child < 0) return 1;
  // The peak of talk's own memory (VmHWM), read while it runs; the kernel's figure at
  // its end (ru_maxrss) would also count this launcher's memory at the fork.
  const std::string status = "/proc/" + std::to_string(child) + "/status";
  long peak = 0;
  int exitStatus = 0;
  rusage usage{};
  for (;;) {
    const pid_t ended = ::wait4(child, &exitStatus, WNOHANG, &usage);
    if (ended == child) break;
    if (ended < 0) return 1;
    if (std::FILE* file = std::fopen(status.c_str(), "r")) {
      char line[128];
      while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::max(peak, std::atol(line + 6));
      }
      std::fclose(file);
    }
    ::usleep(200);
  }
  const double processor =
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  std::printf("%.6f %ld %d %.6f\n", now() - start, peak > 0 ? peak : usage.ru_maxrss,
              WIFEXITED(exitStatus) ? WEXITSTATUS(exitStatus) : -1, processor);
  return 0;
}

// talk (with `option`, if any) in `folder` on its talk.in, through a fresh launcher process.
TalkRun runTalk(const std::string& talk, const std::string& folder, const std::string& option) {
  TalkRun run;
  const std::string command = "'/proc/" + std::to_string(::getpid()) + "/exe' --launch-talk '" +
                              talk + "' '" + folder + "'" + (option.empty() ? "" : " " + option);
  std::FILE* launcher = ::popen(command.c_str(), "r");
  if (launcher == nullptr) return run;
  if (std::fscanf(launcher, "%lf %ld %d %lf", &run.seconds, &run.peakKiB, &run.status,
                  &run.processorSeconds) != 4) {
    run.status = -1;
  }
  ::pclose(launcher);
  return run;
}

bool writeText(const std::string& name, const std::string& text) {
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && ok;
}

// The kinds of conversation, and the file in the memory folder that holds each.
enum ConversationKind { knownWords, newWords, emptyConversation, unspacedWords, kLineKinds };
const char* const kConversationFiles[kLineKinds] = {"known.in", "new.in", "empty.in",
                                                    "unspaced.in"};
// The sizes at which the segmented line is measured.
bool measuresSegmentation(int entries) { return entries == 100000 || entries == 1000000; }

// The line without its spaces, as someone who never types them would type it.
std::string withoutSpaces(std::string line) {
  std::erase(line, ' ');
  return line;
}

bool writeConversations(const std::string& folder, MemoryGenerator& generator, int lines) {
  std::string known;
  std::string unspaced;
  std::string fresh;
  for (int line = 0; line < lines; ++line) {
    const std::string knownLine = generator.knownWordsLine();
    known += toUtf8(knownLine) + "\n";
    unspaced += toUtf8(withoutSpaces(knownLine)) + "\n";
    fresh += toUtf8(generator.newWordsLine()) + "\n";
  }
  return writeText(folder + "/" + kConversationFiles[knownWords], known) &&
         writeText(folder + "/" + kConversationFiles[newWords], fresh) &&
         writeText(folder + "/" + kConversationFiles[emptyConversation], "") &&
         writeText(folder + "/" + kConversationFiles[unspacedWords], unspaced);
}

// The same conversation on the files of `pristine` and on those of `seedPristine` (the seed
// files, or the same files for a run with and without an option), alternately, each run on
// fresh copies: the median time of each, and the peaks. `option` is given to talk on the
// files, `seedOption` on the seed files.
struct PairedRuns {
  std::vector<double> limits; // the plain read, measured before each run
  double seconds = 0;
  double seedSeconds = 0;
  long peakKiB = 0;
  long seedPeakKiB = 0;
  int runs = 0;
  bool failed = false;
};

PairedRuns runPaired(const Options& options, const std::string& talk, const std::string& pristine,
                     const std::string& seedPristine, const char* conversation,
                     const std::string& option = "", const std::string& seedOption = "") {
  PairedRuns paired;
  std::vector<double> times;
  std::vector<double> seedTimes;
  const double started = now();
  for (int run = 0; run < options.mostRuns; ++run) {
    if (run >= options.fewestRuns && now() - started > options.budget) break;
    for (const bool seed : {false, true}) {
      const std::string& from = seed ? seedPristine : pristine;
      const std::string work = from + ".talk";
      if (!copyMemory(from, work) ||
          !copyFile(pristine + "/" + conversation, work + "/talk.in")) {
        paired.failed = true;
        return paired;
      }
      if (!seed) paired.limits.push_back(readLimit(work, options.processorTime, 6));
      const TalkRun result = runTalk(talk, work, seed ? seedOption : option);
      removeFolder(work);
      if (result.status != 0) paired.failed = true;
      (seed ? seedTimes : times)
          .push_back(options.processorTime ? result.processorSeconds : result.seconds);
      long& peak = seed ? paired.seedPeakKiB : paired.peakKiB;
      peak = std::max(peak, result.peakKiB);
    }
    ++paired.runs;
  }
  paired.seconds = median(times);
  paired.seedSeconds = median(seedTimes);
  return paired;
}

struct LineFigures {
  std::string label;
  double mebibytes = 0;
  double limit = 0;
  PairedRuns kinds[kLineKinds];
  PairedRuns before[kLineKinds];
  bool segmented = false;
  PairedRuns dictionary; // the empty conversation with --segment and without, on the files
  static double perLine(const PairedRuns& runs, int lines) {
    return (runs.seconds - runs.seedSeconds) / lines;
  }
};

void printLines(const std::vector<LineFigures>& sizes, int lines, bool before, bool processor) {
  std::printf("\ntalk on piped conversations of %d lines, each a statement of ten candidates not "
              "yet stored.\nPer line: the %s time beyond the same conversation on the seed files; "
              "read: one plain read of both files.\n",
              lines, processor ? "processor (user + system)" : "wall-clock");
  const char* const kinds[] = {"line of known words", "line of new words"};
  std::printf("%-16s %7s %8s", "", "", "");
  for (const char* kind : kinds) std::printf(" | %-*s", before ? 39 : 20, kind);
  std::printf(" | %9s | %s\n", "", "peak RSS KiB");
  std::printf("%-16s %7s %8s", "memory", "MiB", "read ms");
  for (int kind = 0; kind < 2; ++kind) {
    std::printf(" | %8s %11s", "ms/line", "line/read");
    if (before) std::printf(" %10s %7s", "before ms", "gain");
  }
  std::printf(" | %9s | %8s %8s %6s\n", "start ms", "files", "seed", "diff");
  for (const LineFigures& size : sizes) {
    std::printf("%-16s %7.2f %8.3f", size.label.c_str(), size.mebibytes, size.limit * 1e3);
    for (int kind = 0; kind < 2; ++kind) {
      const double line = LineFigures::perLine(size.kinds[kind], lines);
      std::printf(" | %8.3f %10.2fx", line * 1e3, line / size.limit);
      if (before) {
        const double earlier = LineFigures::perLine(size.before[kind], lines);
        std::printf(" %10.3f %6.1fx", earlier * 1e3, earlier / line);
      }
    }
    const PairedRuns& empty = size.kinds[emptyConversation];
    long peak = 0;
    long seedPeak = 0;
    bool failed = false;
    for (int kind = 0; kind < unspacedWords; ++kind) {
      peak = std::max(peak, size.kinds[kind].peakKiB);
      seedPeak = std::max(seedPeak, size.kinds[kind].seedPeakKiB);
      failed |= size.kinds[kind].failed;
    }
    for (const PairedRuns& kind : size.before) failed |= kind.failed;
    std::printf(" | %+9.3f | %8ld %8ld %+6ld%s\n", (empty.seconds - empty.seedSeconds) * 1e3, peak,
                seedPeak, peak - seedPeak, failed ? "  (a run of talk failed)" : "");
  }
}

// The segmented line beside the same words typed with their spaces, on the same files in
// the same run: each conversation beyond one baseline, the unspaced lines on the seed files
// without --segment (rejected there: the process and the reading of the lines), the
// segmented one also less the loading of the dictionary. In ms per line.
struct SideBySide {
  double segmented = 0;
  double spaced = 0;
  SideBySide(const PairedRuns& unspaced, const PairedRuns& spacedRuns, double load, int lines)
      : segmented((unspaced.seconds - unspaced.seedSeconds - load) / lines * 1e3),
        spaced((spacedRuns.seconds - unspaced.seedSeconds) / lines * 1e3) {}
};

void printSegmented(const std::vector<LineFigures>& sizes, int lines, bool before) {
  std::printf("\ntalk --segment on the %d lines of known words typed without spaces. Per line: "
              "beyond the same lines\non the seed files without --segment, less the loading of "
              "the dictionary; read: as above. Beside it\nthe same lines typed with their spaces "
              "(the line of known words), beyond the same baseline.\n",
              lines);
  std::printf("%-16s %8s | %8s %10s | %10s %8s %7s", "memory", "read ms", "ms/line", "line/read",
              "segmented", "spaced", "ratio");
  if (before) std::printf(" | %10s %8s %7s", "before seg", "spaced", "ratio");
  std::printf(" | %8s | %s\n", "dict. ms", "peak RSS KiB (with the dictionary)");
  for (const LineFigures& size : sizes) {
    if (!size.segmented) continue;
    const PairedRuns& runs = size.kinds[unspacedWords];
    const double load = size.dictionary.seconds - size.dictionary.seedSeconds;
    const double line = (runs.seconds - runs.seedSeconds - load) / lines;
    const SideBySide now(runs, size.kinds[knownWords], load, lines);
    std::printf("%-16s %8.3f | %8.3f %9.2fx | %10.3f %8.3f %6.2fx", size.label.c_str(),
                size.limit * 1e3, line * 1e3, line / size.limit, now.segmented, now.spaced,
                now.segmented / now.spaced);
    bool failed = runs.failed || size.dictionary.failed;
    if (before) {
      const SideBySide earlier(size.before[unspacedWords], size.before[knownWords], load, lines);
      std::printf(" | %10.3f %8.3f %6.2fx", earlier.segmented, earlier.spaced,
                  earlier.segmented / earlier.spaced);
      failed |= size.before[unspacedWords].failed;
    }
    std::printf(" | %8.3f | %8ld%s\n", load * 1e3, runs.peakKiB,
                failed ? "  (a run of talk failed)" : "");
  }
}

std::string label(int entries) {
  if (entries == 0) return "seed";
  char text[32];
  std::snprintf(text, sizeof text, "%d x %d", kFullSentences, entries);
  return text;
}

struct SizeFigures {
  std::string label;
  long sentences = 0;
  long entries = 0;
  double mebibytes = 0;
  double limit = 0;
  TurnFigures statement;
  TurnFigures question;
  TurnFigures referenceStatement;
  TurnFigures referenceQuestion;
};

void printTable(const std::vector<SizeFigures>& sizes, bool questions, bool reference) {
  std::printf("\n%s\n", questions ? "Question turns (three known candidates and one new; recall)"
                                  : "Statement turns (ten candidates, eight new; the line is not "
                                    "yet stored; ask and learn)");
  std::printf("%-20s %8s %9s %7s %9s %9s %6s %8s %7s %8s %8s", "memory", "BUN.DAT", "MATRIX.DAT",
              "MiB", "limit ms", "turn ms", "ratio", "reads", "writes", "turn/MiB", "limit/MiB");
  if (reference) std::printf(" | %11s %9s %7s %7s", "rec/rec ms", "reads", "writes", "gain");
  std::printf("\n");
  for (const SizeFigures& size : sizes) {
    const TurnFigures& turn = questions ? size.question : size.statement;
    const TurnFigures& old = questions ? size.referenceQuestion : size.referenceStatement;
    // Both stores run the same lines on the same files: their counts are compared over
    // the turns that both ran.
    const int common = reference ? std::min(turn.turns(), old.turns()) : turn.turns();
    const double seconds = turn.medianSeconds();
    std::printf("%-20s %8ld %9ld %7.2f %9.3f %9.3f %6.2f %8.0f %7.1f %8.3f %9.3f",
                size.label.c_str(), size.sentences, size.entries, size.mebibytes, size.limit * 1e3,
                seconds * 1e3, seconds / size.limit, TurnFigures::mean(turn.reads, common),
                TurnFigures::mean(turn.writes, common),
                size.mebibytes > 0 ? seconds * 1e3 / size.mebibytes : 0.0,
                size.mebibytes > 0 ? size.limit * 1e3 / size.mebibytes : 0.0);
    if (reference) {
      std::printf(" | %11.2f %9.0f %7.1f %6.1fx", old.medianSeconds() * 1e3,
                  TurnFigures::mean(old.reads, common), TurnFigures::mean(old.writes, common),
                  old.medianSeconds() / seconds);
    }
    std::printf("\n");
  }
}

} // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--launch-talk") == 0) {
    return launchTalk(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  }
  Options options;
  if (!parse(argc, argv, options)) return 2;
  std::string base = options.folder;
  if (base.empty()) {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr ? temporary : "/tmp") + "/kotoba-bench.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    base = pattern;
  } else {
    ::mkdir(base.c_str(), 0700);
    char* absolute = ::realpath(base.c_str(), nullptr);
    if (absolute == nullptr) return 1;
    base = absolute;
    std::free(absolute);
  }
  const std::string exclusion = readWhole(KOTOBA_SOURCE_DIR "/data/JYOGAI.TNG");
  std::printf("kotoba benchmark: files in %s\n", base.c_str());
  std::fflush(stdout);
  auto folderOf = [&](int entries) {
    return base + "/" + (entries == 0 ? std::string("seed") : std::to_string(entries));
  };

  std::vector<SizeFigures> sizes;
  // Each size starts from the same seed memory and the same generator seed, so a smaller
  // memory is the beginning of a larger one.
  for (int entries : options.entries) {
    SizeFigures size;
    size.label = label(entries);
    const std::string folder = folderOf(entries);
    MemoryGenerator generator(kSeed, exclusion);
    if (!makeMemory(folder + ".pristine", generator, entries == 0 ? 0 : kFullSentences, entries)) {
      std::fprintf(stderr, "cannot make the files in %s.pristine\n", folder.c_str());
      return 1;
    }
    size.sentences = fileSize(folder + ".pristine/" + kSentenceFileName) / kSentenceRecordSize;
    size.entries = fileSize(folder + ".pristine/" + kIndexFileName) / kWordEntrySize;
    size.mebibytes = static_cast<double>(fileSize(folder + ".pristine/" + kSentenceFileName) +
                                         fileSize(folder + ".pristine/" + kIndexFileName)) /
                     (1024.0 * 1024.0);
    if (options.turns) {
      std::vector<TurnScript> statements;
      std::vector<TurnScript> questions;
      for (int i = 0; i < 400; ++i) statements.push_back(generator.statement(2));
      for (int i = 0; i < 400; ++i) questions.push_back(generator.question(3));
      const int most = entries == 0 ? 2000 : 400;
      // Every measurement starts from the made-up files as they were: the links of one
      // must not spare the next its rewrites.
      auto measure = [&](const TurnFileSteps& steps, const std::vector<TurnScript>& scripts,
                         int fewest) {
        if (!copyMemory(folder + ".pristine", folder)) std::exit(1);
        return measureTurns(folder, steps, scripts, options.budget, fewest, most);
      };
      if (!copyMemory(folder + ".pristine", folder)) return 1;
      size.limit = readLimit(folder);
      size.statement = measure(learningFileSteps, statements, 5);
      size.question = measure(learningFileSteps, questions, 5);
      if (options.reference) {
        size.referenceStatement = measure(referenceFileSteps, statements, 2);
        size.referenceQuestion = measure(referenceFileSteps, questions, 2);
      }
      removeFolder(folder);
    }
    if (entries != 0 && options.lines > 0 &&
        !writeConversations(folder + ".pristine", generator, options.lines)) {
      return 1;
    }
    std::printf("  %-20s made\n", size.label.c_str());
    std::fflush(stdout);
    sizes.push_back(size);
  }

  if (options.lines > 0) {
    std::vector<LineFigures> lines;
    const std::string seed = folderOf(0) + ".pristine";
    for (int entries : options.entries) {
      if (entries == 0) continue;
      LineFigures figures;
      figures.label = label(entries);
      const std::string pristine = folderOf(entries) + ".pristine";
      figures.mebibytes = static_cast<double>(fileSize(pristine + "/" + kSentenceFileName) +
                                              fileSize(pristine + "/" + kIndexFileName)) /
                          (1024.0 * 1024.0);
      std::vector<double> limits;
      for (int kind = 0; kind < unspacedWords; ++kind) {
        figures.kinds[kind] =
            runPaired(options, options.talk, pristine, seed, kConversationFiles[kind]);
        if (!options.before.empty() && kind != emptyConversation) {
          figures.before[kind] =
              runPaired(options, options.before, pristine, seed, kConversationFiles[kind]);
        }
        for (const PairedRuns* runs : {&figures.kinds[kind], &figures.before[kind]}) {
          limits.insert(limits.end(), runs->limits.begin(), runs->limits.end());
        }
      }
      if (measuresSegmentation(entries)) {
        figures.segmented = true;
        figures.kinds[unspacedWords] = runPaired(options, options.talk, pristine, seed,
                                                 kConversationFiles[unspacedWords], "--segment");
        figures.dictionary = runPaired(options, options.talk, pristine, pristine,
                                       kConversationFiles[emptyConversation], "--segment");
        if (!options.before.empty()) {
          figures.before[unspacedWords] = runPaired(options, options.before, pristine, seed,
                                                    kConversationFiles[unspacedWords], "--segment");
        }
        for (const PairedRuns* runs : {&figures.kinds[unspacedWords], &figures.dictionary,
                                       &figures.before[unspacedWords]}) {
          limits.insert(limits.end(), runs->limits.begin(), runs->limits.end());
        }
      }
      // The plain read on the fresh copies that talk met, before each of its runs.
      figures.limit = median(limits);
      std::printf("  %-20s talk: %d + %d + %d runs\n", figures.label.c_str(),
                  figures.kinds[knownWords].runs, figures.kinds[newWords].runs,
                  figures.kinds[emptyConversation].runs);
      std::fflush(stdout);
      lines.push_back(figures);
    }
    printLines(lines, options.lines, !options.before.empty(), options.processorTime);
    printSegmented(lines, options.lines, !options.before.empty());
  }
  if (options.turns) {
    printTable(sizes, false, options.reference);
    printTable(sizes, true, options.reference);
  }
  if (options.folder.empty()) {
    for (int entries : options.entries) {
      const std::string pristine = folderOf(entries) + ".pristine";
      for (const char* name : kConversationFiles) ::unlink((pristine + "/" + name).c_str());
      removeFolder(pristine);
    }
    ::rmdir(base.c_str());
  }
  return 0;
}
