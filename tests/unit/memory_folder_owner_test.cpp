// A memory folder that is not the user's own is refused by every program that writes the
// pair, right after the lock and before any file in it is looked at (memory_lock.h).
#include <gtest/gtest.h>

#include <string>

#include "learning/learning_files.h"
#include "learning/memory_lock.h"
#include "seeddict/seed_dictionary.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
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
