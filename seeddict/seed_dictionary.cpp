#include "seeddict/seed_dictionary.h"

#include "learning/record_formats.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "seeddict/seed_tables.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

enum class Answer { overwrite, keep, noAnswer };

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
    char record[kSeedSentenceRowSize] = {};
    for (int i = 0; i < kSeedSentenceRowSize && seedSentences[row][i] != '\0'; ++i) {
      record[i] = seedSentences[row][i];
    }
    if (fileSystem.write(handle, record, kSentenceRecordSize) != kSentenceRecordSize) return false;
  }
  return true;
}

// Writes the seed word entries; false when a write fell short.
bool writeWordEntries(FileSystem& fileSystem, int handle) {
  for (int row = 0; seedWordEntries[row].word[0] != '\0'; ++row) {
    unsigned char bytes[kWordEntrySize] = {};
    encodeWordEntry(seedWordEntries[row], bytes);
    if (fileSystem.write(handle, bytes, kWordEntrySize) != kWordEntrySize) return false;
  }
  return true;
}

} // namespace

int makeDictionary(FileSystem& fileSystem, Console& console) {
  const bool indexExists = fileSystem.exists(kIndexFileName);
  const bool sentencesExist = fileSystem.exists(kSentenceFileName);
  if (indexExists && sentencesExist) {
    const Answer answer = askToOverwrite(console);
    if (answer == Answer::keep) return kExitSuccess;
    if (answer == Answer::noAnswer) return kExitFailure;
  }

  const int sentenceFile = fileSystem.open(kSentenceFileName, FileOpenMode::createReadWrite);
  if (sentenceFile < 0) {
    console.writeText("FILE open error\n");
    return kExitFailure;
  }
  bool written = writeSentences(fileSystem, sentenceFile);
  fileSystem.close(sentenceFile);

  if (written) {
    const int indexFile = fileSystem.open(kIndexFileName, FileOpenMode::createReadWrite);
    if (indexFile < 0) {
      console.writeText("FILE open error\n");
      return kExitFailure;
    }
    written = writeWordEntries(fileSystem, indexFile);
    fileSystem.close(indexFile);
  }

  if (!written) {
    console.writeText("FILE write error\n");
    return kExitFailure;
  }
  console.writeText("Making of a dictionary was successful\n");
  return kExitSuccess;
}
