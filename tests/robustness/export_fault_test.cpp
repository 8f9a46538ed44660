// kotoba-memory export, the real binary, where things go wrong: a full disk, a file size
// limit, a kill at each of its steps, a target that is one of the memory's own files by
// another name, a talk holding the memory, and an import that replaces the pair while a
// listing or an export opens it. Whatever happens, the export file is the old one or the
// new one, whole; the memory is untouched; and a failure says why.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "learning_model.h"

namespace robustness {
namespace {

constexpr char kExportName[] = "memory.txt";

// Every entry under `root` by its path below it: a file's mode and bytes, a link's
// target, a folder's mode.
void collectTree(const std::string& root, const std::string& below,
                 std::map<std::string, std::string>& tree) {
  DIR* folder = ::opendir((root + below).c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string relative = below + "/" + name;
    struct stat attributes;
    if (::lstat((root + relative).c_str(), &attributes) != 0) continue;
    const std::string mode = std::to_string(attributes.st_mode & 07777) + " ";
    if (S_ISLNK(attributes.st_mode)) {
      char target[4096];
      const ssize_t length = ::readlink((root + relative).c_str(), target, sizeof target);
      tree[relative] = "link " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0);
    } else if (S_ISDIR(attributes.st_mode)) {
      tree[relative] = "folder " + mode;
      collectTree(root, relative, tree);
    } else {
      tree[relative] = "file " + mode + readFile(root + relative);
    }
  }
  ::closedir(folder);
}

std::map<std::string, std::string> contentsBelow(const std::string& root) {
  std::map<std::string, std::string> tree;
  collectTree(root, "", tree);
  return tree;
}

std::vector<std::string> pathsBelow(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& [path, kind] : contentsBelow(folder)) names.push_back(path.substr(1));
  return names;
}

// The pair of a memory that has learned for a while: an export of it takes more than one
// write of the tool's 64 KiB buffer.
FileSet grownPair() {
  static const FileSet files = [] {
    Random random(18);
    std::set<std::string> taken;
    FileSet grown = seedFiles();
    growLearningFiles(grown, 1500, 300, random, exclusionText(exclusionSourcePath()), taken);
    return grown;
  }();
  return files;
}

// The line that ends a whole export, taken from one.
std::string endLineOf(const std::string& text) {
  const std::size_t at = text.rfind("\nend ");
  return at == std::string::npos ? std::string() : text.substr(at + 1);
}

class ExportFaults : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(memory_.path().empty());
    ASSERT_FALSE(work_.path().empty());
    // The old export in the file: that of the seed pair, the memory the grown pair.
    writeLearningFiles(memory_.path(), seedFiles());
    const RunResult old = tool({"export"});
    ASSERT_EQ(old.exitStatus, 0) << old.console;
    oldExport_ = old.output;
    writeLearningFiles(memory_.path(), grownPair());
    writeFile(memory_ / "JYOGAI.TNG", readFile(exclusionSourcePath()));
    const RunResult fresh = tool({"export"});
    ASSERT_EQ(fresh.exitStatus, 0) << fresh.console;
    newExport_ = fresh.output;
    ASSERT_GT(newExport_.size(), 64u * 1024);
    ASSERT_NE(endLineOf(newExport_), "");
    memoryBefore_ = contentsBelow(memory_.path());
  }

  RunResult tool(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment = {}, long fileSizeLimit = -1) {
    std::vector<std::string> all = {"--memory", memory_.path()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ShimRunOptions options;
    options.directory = work_.path();
    options.environment = environment;
    options.fileSizeLimit = fileSizeLimit;
    options.timeoutSeconds = 60;
    return runProgram(KOTOBA_MEMORY_TOOL_PATH, all, options);
  }

  // The folder holds the export file as `expected` has it and nothing else, but for
  // temporary files of a killed export: hidden, named as temporary files, and either
  // the whole new export or without its end line, so that no import takes one for whole.
  void expectFolderHolds(const std::string& folder, const std::string& name,
                         const std::string& expected, bool tempAllowed, const std::string& context) {
    const std::string file = readFile(folder + "/" + name);
    EXPECT_TRUE(file == expected) << context << ": " << name << " holds " << file.size()
                                  << " bytes, not the " << expected.size() << " expected";
    for (const std::string& entry : pathsBelow(folder)) {
      if (entry == name) continue;
      EXPECT_TRUE(tempAllowed) << context << ": " << entry << " left";
      EXPECT_TRUE(entry.starts_with("." + name + ".") && entry.ends_with(".tmp"))
          << context << ": " << entry;
      const std::string left = readFile(folder + "/" + entry);
      EXPECT_TRUE(left == newExport_ || !left.ends_with(endLineOf(newExport_)))
          << context << ": " << entry << " passes for a whole export";
    }
  }

  void expectMemoryUnchanged(const std::string& context) {
    EXPECT_TRUE(contentsBelow(memory_.path()) == memoryBefore_) << context << ": the memory changed";
  }

  std::string exportPath() const { return work_ / kExportName; }
  void resetExportFolder() {
    for (const std::string& entry : pathsBelow(work_.path())) removeFile(work_ / entry);
    writeFile(exportPath(), oldExport_);
  }

  ScratchFolder memory_{"export-memory"};
  ScratchFolder work_{"export-work"};
  std::string oldExport_;
  std::string newExport_;
  std::map<std::string, std::string> memoryBefore_;
};

// ---- a full disk and a size limit ----

void expectRefusedWrite(const RunResult& result, const std::string& file, const std::string& reason,
                        const std::string& context) {
  EXPECT_EQ(result.exitStatus, 2) << context << ", signal " << result.signal << "\n" << result.console;
  EXPECT_EQ(result.console, "kotoba-memory: cannot write the export to " + file + ": " + reason +
                                "; the file is as it was\n")
      << context;
}

TEST_F(ExportFaults, AFailedWriteLeavesTheOldExportAndSaysWhy) {
  const struct {
    const char* name;
    std::vector<std::string> environment;
    long fileSizeLimit;
    const char* reason;
  } cases[] = {
      {"ENOSPC at the first write", {"KOTOBA_FAULT=write:1:enospc,pwrite:1:enospc"}, -1,
       "No space left on device"},
      {"ENOSPC at the second write", {"KOTOBA_FAULT=write:2:enospc,pwrite:2:enospc"}, -1,
       "No space left on device"},
      {"EIO at the sync", {"KOTOBA_FAULT=fsync:1:eio"}, -1, "Input/output error"},
      {"ulimit -f 64", {}, 64 * 1024, "File too large"},
      {"ulimit -f 1", {}, 1024, "File too large"},
  };
  for (const auto& c : cases) {
    resetExportFolder();
    std::vector<std::string> environment = c.environment;
    environment.push_back(std::string("KOTOBA_FAULT_WATCH=") + kExportName);
    const RunResult result = tool({"export", exportPath()}, environment, c.fileSizeLimit);
    expectRefusedWrite(result, exportPath(), c.reason, c.name);
    expectFolderHolds(work_.path(), kExportName, oldExport_, false, c.name);
    expectMemoryUnchanged(c.name);
  }
}

// A real full disk: a tmpfs of 64 KiB, the old export in it.
TEST_F(ExportFaults, AFullDiskLeavesTheOldExport) {
  const std::string disk = work_ / "disk";
  ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    const std::string why = std::strerror(errno);
    ::rmdir(disk.c_str());
    GTEST_SKIP() << "no tmpfs can be mounted here (" << why << "); the fault shim's ENOSPC "
                 << "stands in for a full disk in AFailedWriteLeavesTheOldExportAndSaysWhy";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};
  const std::string file = disk + "/" + kExportName;
  writeFile(file, oldExport_);
  const RunResult result = tool({"export", file});
  expectRefusedWrite(result, file, "No space left on device", "tmpfs");
  expectFolderHolds(disk, kExportName, oldExport_, false, "tmpfs");
  expectMemoryUnchanged("tmpfs");
  // With room again, the same command writes it whole.
  ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m"), 0);
  writeFile(file, oldExport_);
  EXPECT_EQ(tool({"export", file}).exitStatus, 0);
  expectFolderHolds(disk, kExportName, newExport_, false, "tmpfs with room");
}

// ---- a kill or a failure at each step ----

// The export's every watched step (the memory's lock, its files, the export file and its
// temporary), each made to fail and each ended by SIGKILL before and after it is done.
TEST_F(ExportFaults, KilledOrFailedAtEachStepTheExportIsOldOrNew) {
  resetExportFolder();
  const std::string log = work_ / "fault.log";
  const RunResult clean =
      tool({"export", exportPath()},
           {std::string("KOTOBA_FAULT_WATCH=") + kExportName, "KOTOBA_FAULT_LOG=" + log});
  ASSERT_EQ(clean.exitStatus, 0) << clean.console;
  const std::vector<Operation> steps = readOperationLog(log);
  removeFile(log);
  ASSERT_GT(steps.size(), 8u);
  int oldSeen = 0;
  int newSeen = 0;
  for (const Operation& step : steps) {
    for (const char* mode : {"kill", "killafter", "eio"}) {
      const std::string plan = step.kind + ":" + std::to_string(step.number) + ":" + mode;
      const std::string context = plan + " (" + step.file + ")";
      resetExportFolder();
      const RunResult result =
          tool({"export", exportPath()},
               {std::string("KOTOBA_FAULT_WATCH=") + kExportName, "KOTOBA_FAULT=" + plan});
      const bool killed = std::strcmp(mode, "eio") != 0;
      const std::string file = readFile(exportPath());
      if (killed) {
        EXPECT_EQ(result.signal, SIGKILL) << context;
        EXPECT_TRUE(file == oldExport_ || file == newExport_)
            << context << ": an export of " << file.size() << " bytes";
        expectFolderHolds(work_.path(), kExportName, file, true, context);
        oldSeen += file == oldExport_;
        newSeen += file == newExport_;
      } else if (result.exitStatus == 0) {
        // A step whose failure loses nothing: a read past the end the sizes gave.
        EXPECT_EQ(step.kind, "pread") << context;
        expectFolderHolds(work_.path(), kExportName, newExport_, false, context);
      } else {
        EXPECT_TRUE(result.exitStatus == 2 || result.exitStatus == 3) << context << "\n" << result.console;
        EXPECT_TRUE(result.console.starts_with("kotoba-memory: ")) << context;
        expectFolderHolds(work_.path(), kExportName, oldExport_, false, context);
      }
      expectMemoryUnchanged(context);
    }
  }
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
}

// ---- the memory's own files as the target ----

TEST_F(ExportFaults, TheMemorysOwnFilesAreNeverTheTarget) {
  // Temporary files that a killed replacement left without a marker, and the backups.
  writeFile(memory_ / "BUN.TMP", std::string(68, 'b'));
  writeFile(memory_ / "MATRIX.TMP", std::string(46, 'm'));
  ASSERT_EQ(::mkdir((memory_ / "backups").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((memory_ / "backups/20260101-000000").c_str(), 0700), 0);
  writeFile(memory_ / "backups/20260101-000000/BUN.DAT", std::string(68, 'o'));
  memoryBefore_ = contentsBelow(memory_.path());

  struct Case {
    std::string name;
    std::function<std::string()> target; // makes the target, returns its path
    std::string why;
  };
  std::vector<Case> cases;
  for (const std::string file : {"BUN.DAT", "MATRIX.DAT", "JYOGAI.TNG", "BUN.TMP", "MATRIX.TMP"}) {
    cases.push_back({"a symbolic link to " + file, [this, file] {
                       const std::string link = work_ / "backup.txt";
                       EXPECT_EQ(::symlink((memory_ / file).c_str(), link.c_str()), 0);
                       return link;
                     },
                     "it is the memory's own " + file});
    cases.push_back({"a link to a link to " + file, [this, file] {
                       const std::string link = work_ / "backup.txt";
                       EXPECT_EQ(::symlink((memory_ / file).c_str(), (work_ / "first").c_str()), 0);
                       EXPECT_EQ(::symlink("first", link.c_str()), 0);
                       return link;
                     },
                     "it is the memory's own " + file});
    cases.push_back({"a hard link to " + file, [this, file] {
                       const std::string link = work_ / "backup.txt";
                       EXPECT_EQ(::link((memory_ / file).c_str(), link.c_str()), 0);
                       return link;
                     },
                     "it is the memory's own " + file});
  }
  for (const std::string file : {"PAIR.NEW", "BUN.TMP"}) {
    cases.push_back({file + " by its own name", [this, file] { return memory_ / file; },
                     file == "BUN.TMP" ? "it is the memory's own BUN.TMP"
                                       : "the memory folder keeps the name PAIR.NEW for itself"});
  }
  cases.push_back({"the backups folder", [this] { return memory_ / "backups"; },
                   "the memory folder keeps the name backups for itself"});
  // Names the first run removes or moves: an export there would be lost, or stop every
  // later first run.
  for (const std::string name : {"JYOGAI.TNG.tmp", "first-run.tmp", "first-run.new"}) {
    cases.push_back({name + " by its own name", [this, name] { return memory_ / name; },
                     "the memory folder keeps the name " + name + " for itself"});
  }
  cases.push_back({"a new file in a backup", [this] { return memory_ / "backups/20260101-000000/x.txt"; },
                   "it is in the memory's backups"});
  cases.push_back({"a file of a backup by a link", [this] {
                     const std::string link = work_ / "backup.txt";
                     EXPECT_EQ(::symlink((memory_ / "backups/20260101-000000/BUN.DAT").c_str(), link.c_str()), 0);
                     return link;
                   },
                   "it is in the memory's backups"});

  for (const Case& c : cases) {
    for (const std::string& entry : pathsBelow(work_.path())) removeFile(work_ / entry);
    const std::string target = c.target();
    const auto workBefore = contentsBelow(work_.path());
    const RunResult result = tool({"export", target});
    EXPECT_EQ(result.exitStatus, 2) << c.name << ", signal " << result.signal;
    EXPECT_EQ(result.console,
              "kotoba-memory: will not export to " + target + ": " + c.why + "; nothing written\n")
        << c.name;
    EXPECT_EQ(result.output, "") << c.name;
    expectMemoryUnchanged(c.name);
    EXPECT_TRUE(contentsBelow(work_.path()) == workBefore) << c.name << ": the links changed";
  }
}

// A link elsewhere is written through, the link kept; an old file keeps its mode, a new
// one is the owner's alone.
TEST_F(ExportFaults, ALinkIsWrittenThroughAndAnOldFileKeepsItsMode) {
  ScratchFolder elsewhere("export-elsewhere");
  writeFile(elsewhere / "kept.txt", oldExport_);
  ASSERT_EQ(::chmod((elsewhere / "kept.txt").c_str(), 0640), 0);
  ASSERT_EQ(::symlink((elsewhere / "kept.txt").c_str(), exportPath().c_str()), 0);
  const RunResult through = tool({"export", exportPath()});
  EXPECT_EQ(through.exitStatus, 0) << through.console;
  EXPECT_EQ(contentsBelow(work_.path()).at(std::string("/") + kExportName), "link " + elsewhere / "kept.txt");
  expectFolderHolds(elsewhere.path(), "kept.txt", newExport_, false, "through a link");
  EXPECT_EQ(modeOf(elsewhere / "kept.txt"), 0640);

  removeFile(exportPath());
  writeFile(exportPath(), oldExport_);
  ASSERT_EQ(::chmod(exportPath().c_str(), 0644), 0);
  EXPECT_EQ(tool({"export", exportPath()}).exitStatus, 0);
  expectFolderHolds(work_.path(), kExportName, newExport_, false, "an old file");
  EXPECT_EQ(modeOf(exportPath()), 0644);

  removeFile(exportPath());
  EXPECT_EQ(tool({"export", exportPath()}).exitStatus, 0);
  expectFolderHolds(work_.path(), kExportName, newExport_, false, "a new file");
  EXPECT_EQ(modeOf(exportPath()), 0600);
  expectMemoryUnchanged("links and modes");
}

// A memory in use: tests/e2e/memory_lock_e2e_test.cpp, with every command that takes the lock.

// ---- an import that replaces the pair while it is opened ----

// The reader opens BUN.DAT, then waits at its next open of a memory file (MATRIX.DAT for
// a listing, which takes no lock; BUN.DAT for an export, after its lock) until an import
// has run to its end.
TEST_F(ExportFaults, AnImportDuringTheOpeningIsNeverMixedIn) {
  const std::string imported = work_ / "seed.txt";
  const std::string resume = work_ / "resume";
  const std::string log = work_ / "race.log";
  const struct {
    std::vector<std::string> command;
    bool locks;
  } cases[] = {
      {{"stats"}, false},
      {{"sentences"}, false},
      {{"words", "--sentences"}, false},
      {{"find", utf8(u8"の")}, false},
      {{"check"}, false},
      {{"export", exportPath()}, true},
  };
  for (const auto& c : cases) {
    const std::string context = c.command[0];
    writeLearningFiles(memory_.path(), grownPair());
    removeFile(resume);
    removeFile(log);
    writeFile(exportPath(), "");
    writeFile(imported, oldExport_);
    RunResult reader;
    std::thread reading([&] {
      reader = tool(c.command, {"KOTOBA_FAULT=open:2:delay", "KOTOBA_FAULT_DELAY_MS=30000",
                                "KOTOBA_FAULT_RESUME=" + resume, "KOTOBA_FAULT_LOG=" + log});
    });
    // Until the reader has opened BUN.DAT, or holds the lock.
    const double started = monotonicSeconds();
    while (!contains(readFile(log), " BUN.DAT ") && !contains(readFile(log), " flock ") &&
           secondsSince(started) < 30) {
      const timespec pause{0, 1000000};
      ::nanosleep(&pause, nullptr);
    }
    const RunResult import = tool({"import", imported});
    writeFile(resume, "");
    reading.join();
    const FileSet pair = readLearningFiles(memory_.path());
    if (c.locks) {
      EXPECT_NE(import.exitStatus, 0) << context << ": the import ran under the export";
      EXPECT_EQ(describeDifference(grownPair(), pair), "") << context;
      EXPECT_EQ(reader.exitStatus, 0) << context << "\n" << reader.console;
      EXPECT_TRUE(readFile(exportPath()) == newExport_) << context << ": a mixed export";
    } else {
      EXPECT_EQ(import.exitStatus, 0) << context << "\n" << import.console;
      EXPECT_EQ(describeDifference(seedFiles(), pair), "") << context;
      EXPECT_EQ(reader.exitStatus, 2) << context << "\n" << reader.output;
      EXPECT_EQ(reader.output, "") << context;
      EXPECT_EQ(reader.console,
                "kotoba-memory: the memory in " + memory_.path() +
                    " was replaced while it was being opened (an import or a seeddict); nothing "
                    "was read, try again\n")
          << context;
    }
  }
}

} // namespace
} // namespace robustness
