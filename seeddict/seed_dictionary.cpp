// seeddict: the seed tables written as a fresh pair through the all-or-nothing
// replacement of learning/pair_replacement.h, under the memory lock.
#include "seeddict/seed_dictionary.h"

#include <cassert>
#include <initializer_list>

#include "learning/failure_line.h"
#include "learning/memory_lock.h"
#include "learning/pair_backup.h"
#include "learning/pair_replacement.h"
#include "learning/record_formats.h"
#include "learning/record_io.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "seeddict/seed_tables.h"
#include "text/sjis_text.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

enum class Answer { overwrite, keep, noAnswer };

constexpr char kOpenError[] = "FILE open error\n";
constexpr char kInUseError[] = "FILE open error (the dictionary is in use)\n";
constexpr char kWriteError[] = "FILE write error\n";

// What failed, for the English line after the message: the message, and the file with
// the reason, taken from the file system at the moment of the failure (the clean-up that
// follows may fail as well and must not replace it).
struct Failure {
  const char* message = nullptr; // kOpenError, kInUseError or kWriteError
  PairFailure where;             // the file and the reason
  bool foreignFolder = false;    // the memory folder is not the user's own: `refusal`
  bool linkedPair = false;       // where.file is a symbolic link to where.reason
  ForeignFolder refusal;         // the folder, who else may write it, the fix
};

Failure noted; // one run of seeddict, one failure at most

// "kept the memory it replaced in backups/NAME", once a replacement kept one; else empty.
char keptLine[64 + kBackupNameCapacity];

void noteKeptBackup(const PairBackup& backup) {
  keptLine[0] = '\0';
  if (backup.made[0] == '\0') return;
  int at = 0;
  for (const char* part : {"kept the memory it replaced in ", kBackupFolderName, "/",
                           static_cast<const char*>(backup.made)}) {
    SjisText::append(keptLine, sizeof keptLine, at, part);
  }
}

// Notes the failure of `file` and returns its message.
const char* fail(FileSystem& fileSystem, const char* message, const char* file) {
  noted.message = message;
  noteFailure(fileSystem, noted.where, file);
  return message;
}

// Notes a failure that the pair replacement described.
const char* fail(const char* message, const PairFailure& failure) {
  noted.message = message;
  noted.where = failure;
  return message;
}

void explainFailure(Console& console) {
  if (noted.linkedPair) {
    char line[kLinkedPairLineCapacity];
    linkedPairLine(noted.where, line);
    console.writeText(line);
    console.writeText("\n");
    return;
  }
  if (noted.foreignFolder) {
    writeFailureLine(console, noted.refusal.folder, noted.refusal.reason, noted.refusal.fix);
    return;
  }
  const char* fix = "make this folder and the file writable, then run seeddict again";
  if (noted.message == kInUseError) {
    fix = "end the other talk or seeddict on this memory, then run seeddict again";
  }
  if (noted.message == kWriteError) fix = "free some space, then run seeddict again";
  // The reason says what to do with a backups that is no folder.
  if (noted.where.file == kBackupFolderName &&
      SjisText::equals(noted.where.reason, kBackupsNotAFolderReason)) {
    fix = "then run seeddict again";
  }
  writeFailureLine(console, noted.where.file, noted.where.reason, fix);
}

int foldToUpper(int character) {
  return character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character;
}

// Asks until a Y or an N arrives; every other character asks again.
Answer askToOverwrite(Console& console) {
  for (;;) {
    console.writeText("\nファイルが既に存在しています。\n");
    console.writeText("上書きしますか？(y/n)>");
    const int character = console.readKey();
    if (character == kEndOfInput) return Answer::noAnswer;
    if (foldToUpper(character) == 'Y') return Answer::overwrite;
    if (foldToUpper(character) == 'N') return Answer::keep;
  }
}

// Invariants 3 and 4 for a seed word: its slots are well formed and name seed sentences.
[[maybe_unused]] bool linksSeedSentences(const WordEntry& entry) {
  int sentences = 0;
  while (seedSentences[sentences][0] != '\0') ++sentences;
  for (const std::uint16_t number : entry.sentenceNumbers) {
    if (number > sentences) return false;
  }
  return slotsAreWellFormed(entry);
}

// Writes the seed sentences; false when a write fell short.
bool writeSeedSentences(FileSystem& fileSystem, int handle) {
  for (int row = 0; seedSentences[row][0] != '\0'; ++row) {
    const auto number = static_cast<std::uint16_t>(row + 1);
    if (writeSentence(fileSystem, handle, number, seedSentences[row]) < 0) return false;
  }
  return true;
}

// Writes the seed word entries; false when a write fell short.
bool writeSeedWordEntries(FileSystem& fileSystem, int handle) {
  for (int row = 0; seedWordEntries[row].word[0] != '\0'; ++row) {
    const WordEntry& entry = seedWordEntries[row];
    assert(linksSeedSentences(entry)); // a fresh memory holds no dangling link
    if (writeWordEntry(fileSystem, handle, wordEntryOffset(row), entry) < 0) {
      return false;
    }
  }
  return true;
}

class SeedContents final : public PairContents {
public:
  bool writeSentences(FileSystem& fileSystem, int handle) override {
    return writeSeedSentences(fileSystem, handle);
  }
  bool writeWordEntries(FileSystem& fileSystem, int handle) override {
    return writeSeedWordEntries(fileSystem, handle);
  }
};

// Each backup that the pruning could not remove, once.
void reportUnremovedBackups(const PairBackup& backup, void (*warn)(const char*)) {
  if (warn == nullptr) return;
  for (int i = 0; i < backup.unremovedCount && i <= kUnremovedNoted; ++i) {
    char line[kUnremovedLineCapacity];
    unremovedLine(backup, i, line);
    warn(line);
  }
}

// Locks the memory, completes a replacement a crash left pending, asks when both files
// exist, and replaces the pair, the old one kept in backups/ (named by `clock`). nullptr, or the message to print (noted).
const char* seedMemory(FileSystem& fileSystem, Console& console, Clock& clock, Answer& answer,
                       void (*warn)(const char*)) {
  // The lock comes before anything is looked at or asked: a memory in use is reported at
  // once, and nothing is asked that could not be done.
  const int folder = lockOwnMemory(fileSystem, noted.refusal);
  if (folder == kMemoryNotOwn) {
    noted.foreignFolder = true;
    noted.message = kOpenError;
    return kOpenError;
  }
  if (folder == kMemoryInUse) return fail(fileSystem, kInUseError, kSentenceFileName);
  if (folder < 0) return fail(fileSystem, kOpenError, ".");
  PairFailure failure;
  const char* message = nullptr;
  if (finishPendingReplacement(fileSystem, folder, failure) != 0) {
    message = fail(kWriteError, failure);
  } else if (fileSystem.exists(kIndexFileName) && fileSystem.exists(kSentenceFileName)) {
    answer = askToOverwrite(console);
  }
  if (message == nullptr && answer == Answer::overwrite) {
    PairBackup backup{clock};
    switch (replacePair(fileSystem, folder, seedPairContents(), failure, backup)) {
    case PairReplacement::done: noteKeptBackup(backup); break;
    case PairReplacement::openFailed: message = fail(kOpenError, failure); break;
    case PairReplacement::writeFailed: message = fail(kWriteError, failure); break;
    case PairReplacement::linkedPair:
      message = fail(kOpenError, failure);
      noted.linkedPair = true;
      break;
    }
    reportUnremovedBackups(backup, warn);
  }
  fileSystem.close(folder);
  return message;
}

} // namespace

PairContents& seedPairContents() {
  static SeedContents seeds;
  return seeds;
}

int makeDictionary(FileSystem& fileSystem, Console& console, Clock& clock,
                   void (*warn)(const char* line)) {
  noted = Failure{};
  keptLine[0] = '\0';
  Answer answer = Answer::overwrite;
  const char* message = seedMemory(fileSystem, console, clock, answer, warn);
  if (message != nullptr) {
    console.writeText(message);
    explainFailure(console);
    return kExitFailure;
  }
  if (answer == Answer::noAnswer) return kExitFailure;
  if (answer == Answer::overwrite) console.writeText("Making of a dictionary was successful\n");
  // Beside the screen's texts, in English: where the memory it replaced went.
  if (warn != nullptr && keptLine[0] != '\0') warn(keptLine);
  return kExitSuccess;
}
