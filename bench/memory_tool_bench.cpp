// kotoba-memory on the seed memory and on full memories of 40000 sentences and as many
// word entries as asked for (made up, as the store benchmark makes them). For stats,
// check and export it runs the real binary several times from the page cache and prints,
// for each memory, the median time, its ratio to one plain read of both files (the limit
// of any scan), and the peak resident memory (it stays flat whatever the size).
// It prints figures only and asserts nothing about time.
//
//   memory_tool_bench [--entries=N[,N...]] [--runs=N] [--folder=DIR] [--tool=PATH]
// --entries: the sizes of the full memories (default 1000000);
// --folder: make the files there and keep them (default: a new folder in $TMPDIR).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/memory_generator.h"
#include "learning/record_formats.h"
#include "platform/console.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "seeddict/seed_dictionary.h"

namespace {

class SilentConsole final : public Console {
public:
  int readKey() override { return kEndOfInput; }
  void writeText(const char*, int) override {}
  void writeControl(const char*) override {}
  using Console::writeText;
};

struct ToolFigures {
  double seconds = 0; // median
  long peakKiB = 0;
  int status = -1;
};

// One run of the tool with its output to `output` (a file name, /dev/null for none).
bool runOnce(const std::string& tool, const std::vector<std::string>& arguments,
             const std::string& output, double& seconds, long& peakKiB, int& status) {
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  std::string program = tool;
  argv.push_back(program.data());
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Spawned, not forked: a forked child would count this process's pages in its peak.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const double start = now();
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int wait = 0;
  struct rusage usage {};
  if (::wait4(pid, &wait, 0, &usage) != pid) return false;
  seconds = now() - start;
  peakKiB = usage.ru_maxrss;
  status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return true;
}

ToolFigures measure(const std::string& tool, const std::string& folder,
                    const std::vector<std::string>& command, const std::string& output, int runs) {
  std::vector<std::string> arguments{"--memory", folder};
  arguments.insert(arguments.end(), command.begin(), command.end());
  ToolFigures figures;
  std::vector<double> times;
  for (int run = 0; run <= runs; ++run) { // the first run fills the page cache
    double seconds = 0;
    long peak = 0;
    if (!runOnce(tool, arguments, output, seconds, peak, figures.status)) break;
    if (run > 0) times.push_back(seconds);
    if (peak > figures.peakKiB) figures.peakKiB = peak;
  }
  figures.seconds = median(times);
  return figures;
}

// Made in a child process: the generator's words never count in this process's pages,
// which a spawned tool's peak would include until its exec.
bool makeMemory(const std::string& folder, int entries) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ::_exit(1);
    if (::chdir(folder.c_str()) != 0) ::_exit(1);
    SilentConsole console;
    if (makeDictionary(posixFileSystem(), console, systemClock()) != 0) ::_exit(1);
    MemoryGenerator generator(20240611, "");
    ::_exit(entries == 0 || generator.extend(kMaxSentences, entries) ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void removeFolder(const std::string& folder) {
  for (const char* name : {kSentenceFileName, kIndexFileName}) {
    ::unlink((folder + "/" + name).c_str());
  }
  ::rmdir(folder.c_str());
}

long fileSize(const std::string& name) {
  struct stat attributes;
  return ::stat(name.c_str(), &attributes) == 0 ? static_cast<long>(attributes.st_size) : 0;
}

// The figures of every command on the memory in `folder`, as a table.
void measureMemory(const std::string& tool, const std::string& folder, const std::string& title,
                   const std::string& exportFile, int runs) {
  const double limit = readLimit(folder);
  std::printf("\n%s (%.1f MiB), median of %d runs; one plain read of both files: %.3f ms\n",
              title.c_str(),
              static_cast<double>(fileSize(folder + "/" + kSentenceFileName) +
                                  fileSize(folder + "/" + kIndexFileName)) / (1024.0 * 1024.0),
              runs, limit * 1e3);
  std::printf("%-22s %10s %10s %14s %7s\n", "command", "ms", "/read", "peak RSS KiB", "status");
  struct Row {
    const char* name;
    std::vector<std::string> command;
  };
  const Row rows[] = {
      {"stats", {"stats"}},
      {"check", {"check"}},
      {"export > /dev/null", {"export"}},
      {"export FILE (synced)", {"export", exportFile}},
  };
  for (const Row& row : rows) {
    const ToolFigures figures = measure(tool, folder, row.command, "/dev/null", runs);
    std::printf("%-22s %10.2f %10.2f %14ld %7d\n", row.name, figures.seconds * 1e3,
                limit > 0 ? figures.seconds / limit : 0.0, figures.peakKiB, figures.status);
  }
  std::printf("export text: %.1f MiB\n",
              static_cast<double>(fileSize(exportFile)) / (1024.0 * 1024.0));
  ::unlink(exportFile.c_str());
}

} // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  int runs = 11;
  std::string folder; // kept when given
  std::string tool = KOTOBA_MEMORY_TOOL_PATH;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--entries=", 0) == 0) {
      char* end = argv[i] + 9; // the '=' before the first size
      do {
        sizes.push_back(static_cast<int>(std::strtol(end + 1, &end, 10)));
      } while (*end == ',');
    } else if (argument.rfind("--runs=", 0) == 0) {
      runs = std::atoi(argument.c_str() + 7);
    } else if (argument.rfind("--folder=", 0) == 0) {
      folder = argument.substr(9);
    } else if (argument.rfind("--tool=", 0) == 0) {
      tool = argument.substr(7);
    } else {
      std::fprintf(stderr, "usage: %s [--entries=N[,N...]] [--runs=N] [--folder=DIR] [--tool=PATH]\n",
                   argv[0]);
      return 2;
    }
  }
  if (sizes.empty()) sizes.push_back(1000000);
  const char* temporary = std::getenv("TMPDIR");
  std::string base = std::string(temporary != nullptr ? temporary : "/tmp") + "/kotoba-memory-bench.XXXXXX";
  if (!folder.empty()) {
    base = folder;
    ::mkdir(base.c_str(), 0700);
  } else if (::mkdtemp(base.data()) == nullptr) {
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> memories = {{base + "/seed", "seed memory"}};
  for (const int entries : sizes) {
    memories.emplace_back(base + "/full-" + std::to_string(entries),
                          std::to_string(kMaxSentences) + " sentences x " +
                              std::to_string(entries) + " word entries");
  }
  for (std::size_t i = 0; i < memories.size(); ++i) {
    if (!makeMemory(memories[i].first, i == 0 ? 0 : sizes[i - 1])) {
      std::fprintf(stderr, "cannot make the files in %s\n", memories[i].first.c_str());
      return 1;
    }
  }
  std::printf("\nkotoba-memory (%s)\n", tool.c_str());
  for (const auto& [memory, title] : memories) {
    measureMemory(tool, memory, title, base + "/export.txt", runs);
  }
  if (folder.empty()) {
    for (const auto& memory : memories) removeFolder(memory.first);
    ::rmdir(base.c_str());
  }
  return 0;
}
