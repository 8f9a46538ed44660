// The pair is replaced whole or not at all: both new files are written and synced under
// temporary names in the same folder, then renamed over the old ones. Before anything is
// replaced, the lock that talk takes on BUN.DAT is taken here too and held to the end, so
// neither program ever works on a pair the other is halfway through.
//
// Rename order: MATRIX.DAT first, then BUN.DAT. The new BUN.DAT gets its name while its
// handle here holds the lock, so a talk that starts after it is locked out until this run
// ends. If the process dies between the two renames, the folder holds the seed index next
// to the old sentences: every seed number (1 to 8) then points at the first eight records
// of the old BUN.DAT, which, for a memory that seeddict made, are the same eight seed
// sentences (records are only ever appended). The other order would leave the old index,
// with numbers far past the eight fresh records, pointing at sentences that no longer
// exist or at unrelated ones learned later. Running seeddict again completes the pair.
#include "seeddict/seed_dictionary.h"

#include "learning/failure_line.h"
#include "learning/record_formats.h"
#include "learning/record_io.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "seeddict/seed_tables.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

enum class Answer { overwrite, keep, noAnswer };

constexpr char kSentenceTempName[] = "BUN.TMP";
constexpr char kIndexTempName[] = "MATRIX.TMP";

constexpr char kOpenError[] = "FILE open error\n";
constexpr char kInUseError[] = "FILE open error (the dictionary is in use)\n";
constexpr char kWriteError[] = "FILE write error\n";

// What failed, for the English line after the message: the message, the file and the
// reason, taken from the file system at the moment of the failure (the clean-up that
// follows may fail as well and must not replace it).
struct Failure {
  const char* message = nullptr;
  const char* file = nullptr;
  char reason[96] = {};
};

Failure noted; // one run of seeddict, one failure at most

// Notes the failure of `file` and returns its message.
const char* fail(FileSystem& fileSystem, const char* message, const char* file) {
  noted.message = message;
  noted.file = file;
  const char* reason = fileSystem.lastFailure();
  int i = 0;
  for (; reason[i] != '\0' && i + 1 < static_cast<int>(sizeof noted.reason); ++i) {
    noted.reason[i] = reason[i];
  }
  noted.reason[i] = '\0';
  return message;
}

void explainFailure(Console& console) {
  const char* fix = "make this folder and the file writable, then run seeddict again";
  if (noted.message == kInUseError) {
    fix = "end the other talk or seeddict on this memory, then run seeddict again";
  }
  if (noted.message == kWriteError) fix = "free some space, then run seeddict again";
  writeFailureLine(console, noted.file, noted.reason, fix);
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

// Writes the seed sentences; false when a write fell short.
bool writeSentences(FileSystem& fileSystem, int handle) {
  for (int row = 0; seedSentences[row][0] != '\0'; ++row) {
    const auto number = static_cast<std::uint16_t>(row + 1);
    if (writeSentence(fileSystem, handle, number, seedSentences[row]) < 0) return false;
  }
  return true;
}

// Writes the seed word entries; false when a write fell short.
bool writeWordEntries(FileSystem& fileSystem, int handle) {
  for (int row = 0; seedWordEntries[row].word[0] != '\0'; ++row) {
    if (writeWordEntry(fileSystem, handle, wordEntryOffset(row), seedWordEntries[row]) < 0) {
      return false;
    }
  }
  return true;
}

// rename() replaces even a read-only file, so the old behaviour (a read-only file is an
// open error and stays as it is) needs an explicit test: open it for writing.
bool isWritable(FileSystem& fileSystem, const char* name) {
  const int handle = fileSystem.open(name, FileOpenMode::readWrite);
  if (handle < 0) return false;
  fileSystem.close(handle);
  return true;
}

// A temporary file left by a run that died is removed; one whose lock is held belongs to
// a seeddict running now. nullptr, or the message to print.
const char* removeStaleTemp(FileSystem& fileSystem, const char* name) {
  if (!fileSystem.exists(name)) return nullptr;
  const int handle = fileSystem.open(name, FileOpenMode::readOnly);
  if (handle >= 0) {
    const bool held = fileSystem.lockExclusive(handle) < 0;
    if (held) fail(fileSystem, kInUseError, name);
    fileSystem.close(handle);
    if (held) return kInUseError;
  }
  return fileSystem.remove(name) == 0 ? nullptr : fail(fileSystem, kOpenError, name);
}

struct TempFile {
  const char* name;
  int handle = -1;
  bool made = false; // created by this run, so removed again unless renamed
};

// Creates the file, locks it and writes its records through to the disk. It stays open
// (and locked) until the end of the run: BUN.TMP takes its lock along to the name
// BUN.DAT. nullptr, or the message to print.
const char* writeTemp(FileSystem& fileSystem, TempFile& temp,
                      bool (*writeRecords)(FileSystem&, int)) {
  temp.handle = fileSystem.open(temp.name, FileOpenMode::createNew);
  if (temp.handle < 0) return fail(fileSystem, kOpenError, temp.name);
  temp.made = true;
  if (fileSystem.lockExclusive(temp.handle) < 0) return fail(fileSystem, kInUseError, temp.name);
  if (!writeRecords(fileSystem, temp.handle)) return fail(fileSystem, kWriteError, temp.name);
  if (fileSystem.syncToDisk(temp.handle) < 0) return fail(fileSystem, kWriteError, temp.name);
  return nullptr;
}

// Renames the index, then the sentences (see the top of the file for why).
const char* renameOverPair(FileSystem& fileSystem, TempFile& sentences, TempFile& index) {
  if (fileSystem.rename(index.name, kIndexFileName) < 0) {
    return fail(fileSystem, kWriteError, kIndexFileName);
  }
  index.made = false;
  // Failing here leaves the seed index next to the old sentences.
  if (fileSystem.rename(sentences.name, kSentenceFileName) < 0) {
    return fail(fileSystem, kWriteError, kSentenceFileName);
  }
  sentences.made = false;
  return nullptr;
}

// Writes both temporary files and renames them over the pair. nullptr, or the message
// to print; no temporary file is left behind either way.
const char* replacePair(FileSystem& fileSystem, bool indexExists, bool sentencesExist) {
  if (sentencesExist && !isWritable(fileSystem, kSentenceFileName)) {
    return fail(fileSystem, kOpenError, kSentenceFileName);
  }
  if (indexExists && !isWritable(fileSystem, kIndexFileName)) {
    return fail(fileSystem, kOpenError, kIndexFileName);
  }
  const char* failure = removeStaleTemp(fileSystem, kSentenceTempName);
  if (failure == nullptr) failure = removeStaleTemp(fileSystem, kIndexTempName);
  if (failure != nullptr) return failure;

  // BUN.DAT is complete before MATRIX.DAT is begun, as it always was.
  TempFile sentences{kSentenceTempName};
  TempFile index{kIndexTempName};
  failure = writeTemp(fileSystem, sentences, writeSentences);
  if (failure == nullptr) failure = writeTemp(fileSystem, index, writeWordEntries);
  if (failure == nullptr) failure = renameOverPair(fileSystem, sentences, index);
  TempFile* const temps[] = {&index, &sentences};
  for (TempFile* temp : temps) {
    if (temp->handle >= 0) fileSystem.close(temp->handle);
    if (temp->made) fileSystem.remove(temp->name);
  }
  return failure;
}

// Opens the existing BUN.DAT and takes talk's lock on it, to be held until the end.
// nullptr, or the message to print.
const char* lockOldSentences(FileSystem& fileSystem, int& handle) {
  handle = fileSystem.open(kSentenceFileName, FileOpenMode::readOnly);
  if (handle < 0) return fail(fileSystem, kOpenError, kSentenceFileName);
  if (fileSystem.lockExclusive(handle) < 0) return fail(fileSystem, kInUseError, kSentenceFileName);
  return nullptr;
}

} // namespace

int makeDictionary(FileSystem& fileSystem, Console& console) {
  noted = Failure{};
  const bool indexExists = fileSystem.exists(kIndexFileName);
  const bool sentencesExist = fileSystem.exists(kSentenceFileName);

  // The lock comes before the question: a memory in use is reported at once, and nothing
  // is asked that could not be done.
  int lockHandle = -1;
  const char* message = sentencesExist ? lockOldSentences(fileSystem, lockHandle) : nullptr;
  Answer answer = Answer::overwrite;
  if (message == nullptr && indexExists && sentencesExist) answer = askToOverwrite(console);
  if (message == nullptr && answer == Answer::overwrite) {
    message = replacePair(fileSystem, indexExists, sentencesExist);
  }
  if (lockHandle >= 0) fileSystem.close(lockHandle);

  if (message != nullptr) {
    console.writeText(message);
    explainFailure(console);
    return kExitFailure;
  }
  if (answer == Answer::noAnswer) return kExitFailure;
  if (answer == Answer::overwrite) console.writeText("Making of a dictionary was successful\n");
  return kExitSuccess;
}
