// A memory folder that is not the user's own is refused by every program that writes the
// pair, right after the lock and before any file in it is looked at (memory_lock.h).
#include <gtest/gtest.h>

#include <string>

#include "learning/learning_files.h"
#include "learning/memory_lock.h"
#include "memory_tool/memory_init.h"
#include "seeddict/seed_dictionary.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/memory_round_trip.h"
#include "tests/support/scripted_console.h"

namespace {

struct Refusal {
  const char* name;
  bool anotherUsers; // kAnotherUsersFolder; -1 otherwise
  const char* reason;
  const char* line;  // the English line
};

const Refusal kRefusals[] = {
    {"WritableByOthers", false, "writable by other users",
     "/memory: writable by other users - make it writable by you alone (chmod go-w /memory), "
     "or, where chmod cannot help, mount its drive with a mount option such as umask=077\n"},
    {"AnotherUsers", true, "owned by another user",
     "/memory: owned by another user - keep her memory in a folder of your own (kotoba "
     "--memory DIR makes one)\n"},
};

MemoryFileSystem foreignMemory(const Refusal& refusal) {
  MemoryFileSystem fs;
  fs.files["BUN.DAT"] = std::string(68, 's') + "torn";
  fs.files["MATRIX.DAT"] = std::string(46, 'w') + "torn";
  fs.files["BUN.TMP"] = "left";
  fs.folderRefusal = refusal.reason;
  fs.folderOfAnotherUser = refusal.anotherUsers;
  return fs;
}

// talk: BUN.DAT's open-failure message and the line; nothing cut, completed or removed,
// nothing left open.
TEST(MemoryFolderOwner, TalkRefusesAForeignFolder) {
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    MemoryFileSystem fs = foreignMemory(refusal);
    const auto before = fs.files;
    ScriptedConsole console;
    LearningFiles files;
    EXPECT_EQ(openLearningFiles(fs, console, files), -1);
    EXPECT_EQ(console.text, std::string("\n辞書ファイルがオープンできません\n") + refusal.line);
    EXPECT_EQ(fs.files, before);
    EXPECT_EQ(fs.openHandleCount(), 0);
  }
}

// seeddict: FILE open error and the line, before its question.
TEST(MemoryFolderOwner, SeeddictRefusesAForeignFolder) {
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    MemoryFileSystem fs = foreignMemory(refusal);
    const auto before = fs.files;
    ScriptedConsole console("y\n");
    FixedClock clock;
    EXPECT_EQ(makeDictionary(fs, console, clock), 1);
    EXPECT_EQ(console.text, std::string("FILE open error\n") + refusal.line);
    EXPECT_EQ(console.keysRead, 0);
    EXPECT_EQ(fs.files, before);
    EXPECT_EQ(fs.openHandleCount(), 0);
  }
}

// A memory in use is reported as such: the lock comes first.
TEST(MemoryFolderOwner, TheLockIsTakenFirst) {
  MemoryFileSystem fs = foreignMemory(kRefusals[0]);
  fs.lockedByOthers = {"."};
  ForeignFolder refusal;
  EXPECT_EQ(lockOwnMemory(fs, refusal), int{kMemoryInUse});
  fs.lockedByOthers.clear();
  EXPECT_EQ(lockOwnMemory(fs, refusal), int{kMemoryNotOwn});
  EXPECT_EQ(fs.openHandleCount(), 0);
  fs.folderRefusal.clear();
  EXPECT_GE(lockOwnMemory(fs, refusal), 0);
}

} // namespace

// kotoba-memory init: in a foreign folder, one line and not one name created (nor the list
// written, nor a memory seeded); in the same folder once it is the user's own, the fresh
// memory is seeddict's to the byte and the list is the one given.
TEST(MemoryFolderOwner, InitCreatesNothingInAForeignFolder) {
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    MemoryToolHarness harness;
    MemoryFileSystem& fs = harness.fileSystem;
    fs.folderRefusal = refusal.reason;
    fs.folderOfAnotherUser = refusal.anotherUsers;
    fs.files["/shipped/JYOGAI.TNG"] = "list\r\n";
    const auto before = fs.files;
    const auto foldersBefore = fs.folders;
    FirstRun run;
    run.folder = "/memory";
    run.exclusions = "/shipped/JYOGAI.TNG";
    EXPECT_EQ(initMemory(harness.tool, run), 2);
    harness.errors.flush();
    std::string line = refusal.line;
    line.insert(line.size() - 1, "; nothing created");
    EXPECT_EQ(harness.errorOutput.bytes, "kotoba-memory: " + line);
    EXPECT_EQ(harness.output.bytes, "");
    EXPECT_EQ(fs.files, before);
    EXPECT_EQ(fs.folders, foldersBefore);
    EXPECT_EQ(fs.openHandleCount(), 0);

    fs.folderRefusal.clear();
    EXPECT_EQ(initMemory(harness.tool, run), 0);
    harness.out.flush();
    EXPECT_EQ(harness.output.bytes, "made a fresh memory in /memory\n");
    MemoryFileSystem seeded;
    ScriptedConsole console;
    FixedClock clock;
    ASSERT_EQ(makeDictionary(seeded, console, clock), 0);
    EXPECT_EQ(fs.files["BUN.DAT"], seeded.files["BUN.DAT"]);
    EXPECT_EQ(fs.files["MATRIX.DAT"], seeded.files["MATRIX.DAT"]);
    EXPECT_EQ(fs.files["JYOGAI.TNG"], "list\r\n");
    EXPECT_EQ(fs.files.size(), before.size() + 3);
    EXPECT_EQ(fs.openHandleCount(), 0);
  }
}
