#pragma once
// Learning files in memory, opened for reading and writing as talk holds them during a
// conversation (without the start-up repair, so that a test can hand over a torn tail).

#include <string>

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "tests/support/memory_file_system.h"

struct MemoryLearningFiles {
  MemoryFileSystem fileSystem;
  LearningFiles files;

  // Puts the two files in place (over any earlier ones) and opens them; returns `files`.
  LearningFiles& open(const std::string& sentences, const std::string& index) {
    fileSystem.files[kSentenceFileName] = sentences;
    fileSystem.files[kIndexFileName] = index;
    files.fileSystem = &fileSystem;
    files.sentenceFile = fileSystem.open(kSentenceFileName, FileOpenMode::readWrite);
    files.indexFile = fileSystem.open(kIndexFileName, FileOpenMode::readWrite);
    return files;
  }
  std::string& sentences() { return fileSystem.files[kSentenceFileName]; }
  std::string& index() { return fileSystem.files[kIndexFileName]; }
};

// A line buffer as the conversation hands it over: the text (at most 68 bytes), then
// zeros up to the 136 bytes of the buffer.
inline std::string lineBuffer(const std::string& text) {
  std::string buffer = text.substr(0, kSentenceRecordSize);
  buffer.resize(136, '\0');
  return buffer;
}
