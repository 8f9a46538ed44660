#include "memory_tool/memory_import.h"

#include "learning/memory_lock.h"
#include "learning/pair_replacement.h"
#include "learning/record_formats.h"
#include "memory_tool/memory_export.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/record_text.h"
#include "memory_tool/text_output.h"
#include "platform/file_system.h"

namespace {

constexpr int kReadBufferSize = 64 * 1024;
constexpr int kMaxLineLength = 4096;
// What a file with 32-bit offsets can hold.
constexpr std::int64_t kMaxSentenceRecords = INT32_MAX / kSentenceRecordSize - 1;
constexpr std::int64_t kMaxEntryRecords = INT32_MAX / kWordEntrySize - 1;

// The lines of a text file through one fixed buffer, each handed out whole.
class LineReader {
public:
  void start(FileSystem& fileSystem, int handle) {
    fileSystem_ = &fileSystem;
    handle_ = handle;
    offset_ = 0;
    ended_ = false;
    start_ = scanned_ = filled_ = 0;
  }

  // 1 with the next line (without its LF) in line/length; 0 at the end; -1 on a read
  // failure; -2 for a line longer than kMaxLineLength.
  int next(const char*& line, int& length) {
    for (;;) {
      for (int i = scanned_; i < filled_; ++i) {
        if (buffer_[i] == '\n') {
          line = buffer_ + start_;
          length = i - start_;
          start_ = scanned_ = i + 1;
          return 1;
        }
      }
      scanned_ = filled_;
      if (filled_ - start_ > kMaxLineLength) return -2;
      if (ended_) {
        if (start_ == filled_) return 0;
        line = buffer_ + start_; // a last line without its LF
        length = filled_ - start_;
        start_ = scanned_ = filled_;
        return 1;
      }
      if (fill() < 0) return -1;
    }
  }

private:
  int fill() {
    const int kept = filled_ - start_;
    for (int i = 0; i < kept; ++i) buffer_[i] = buffer_[start_ + i];
    scanned_ -= start_;
    start_ = 0;
    filled_ = kept;
    const int n = fileSystem_->readAt(handle_, buffer_ + filled_, kReadBufferSize - filled_,
                                     static_cast<std::int32_t>(offset_));
    if (n < 0) return -1;
    if (n == 0) ended_ = true;
    filled_ += n;
    offset_ += n;
    return 0;
  }

  FileSystem* fileSystem_ = nullptr;
  int handle_ = -1;
  std::int64_t offset_ = 0;
  bool ended_ = false;
  int start_ = 0;   // the first byte of the line being read
  int scanned_ = 0; // bytes before this hold no LF of that line
  int filled_ = 0;
  char buffer_[kReadBufferSize];
};

LineReader lineReader; // its 64 KiB buffer in static storage

void setProblem(ImportProblem& problem, std::int64_t line, const char* first,
                std::int64_t number = -1, const char* second = nullptr) {
  problem.line = line;
  int at = 0;
  const int capacity = static_cast<int>(sizeof problem.text) - 1;
  auto append = [&](const char* text) {
    while (text != nullptr && *text != '\0' && at < capacity) problem.text[at++] = *text++;
  };
  append(first);
  if (number >= 0) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    while (count > 0 && at < capacity) problem.text[at++] = digits[--count];
  }
  append(second);
  problem.text[at] = '\0';
}

bool startsWith(const char* line, int length, const char* prefix) {
  int i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= length || line[i] != prefix[i]) return false;
  }
  return true;
}

// A decimal number of at most `limit`: its length in `text`, or 0.
int readDecimal(const char* text, int length, std::int64_t limit, std::int64_t& value) {
  value = 0;
  int i = 0;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    if (value > limit) return 0;
    ++i;
  }
  return i;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The state of a read: where it is in the order of the text, and what it writes.
struct Reading {
  ExportPart part;
  RecordWriter* writer;
  TextDecoder& decoder;
  ImportProblem& problem;
  std::int64_t line = 0;
  std::int64_t sentences = 0;
  std::int64_t entries = 0;
  bool sentenceTail = false;
  bool entryTail = false;
};

int emit(Reading& reading, ExportPart part, const unsigned char* bytes, int count) {
  if (reading.part != part) return 0;
  if (reading.writer->write(bytes, count) == 0) return 0;
  setProblem(reading.problem, 0, "cannot write the new file");
  return -1;
}

// "N " or "N" at the end: the record number, which must be `expected`. The offset after it.
int readRecordNumber(Reading& reading, const char* rest, int length, std::int64_t expected,
                     const char* what, std::int64_t limit) {
  std::int64_t number = 0;
  const int digits = readDecimal(rest, length, limit, number);
  if (digits == 0 || (digits < length && rest[digits] != ' ')) {
    setProblem(reading.problem, reading.line, what, -1, " number missing or too large");
    return -1;
  }
  if (number != expected) {
    setProblem(reading.problem, reading.line, what, expected, " expected here");
    return -1;
  }
  return digits < length ? digits + 1 : digits;
}

int readField(Reading& reading, const char* text, int length, unsigned char* field, int size,
              const char* what) {
  const char* why = nullptr;
  const int count = readText(text, length, field, size, reading.decoder, why);
  if (count < 0) {
    setProblem(reading.problem, reading.line, what, -1, why);
    return -1;
  }
  for (int i = count; i < size; ++i) field[i] = 0;
  return count;
}

int readSentenceLine(Reading& reading, const char* rest, int length) {
  if (reading.entries > 0 || reading.sentenceTail) {
    setProblem(reading.problem, reading.line, "a sentence after the word entries or the tail");
    return -1;
  }
  const int at = readRecordNumber(reading, rest, length, reading.sentences + 1, "sentence",
                                  kMaxSentenceRecords);
  if (at < 0) return -1;
  unsigned char record[kSentenceRecordSize];
  if (readField(reading, rest + at, length - at, record, kSentenceRecordSize, "the sentence: ") < 0) {
    return -1;
  }
  ++reading.sentences;
  return emit(reading, ExportPart::sentences, record, kSentenceRecordSize);
}

int readEntryLine(Reading& reading, const char* rest, int length) {
  if (reading.entryTail) {
    setProblem(reading.problem, reading.line, "a word entry after the tail of MATRIX.DAT");
    return -1;
  }
  int at = readRecordNumber(reading, rest, length, reading.entries + 1, "word entry",
                            kMaxEntryRecords);
  if (at < 0) return -1;
  WordEntry entry{};
  // The tokens: the word, then the slots, then the reserved bytes.
  int token = 0;
  int slots = 0;
  bool reserved = false;
  while (at < length) {
    if (rest[at] == ' ') {
      ++at;
      continue;
    }
    int end = at;
    while (end < length && rest[end] != ' ') ++end;
    const char* text = rest + at;
    const int size = end - at;
    if (token == 0) {
      unsigned char word[kWordFieldSize];
      if (readField(reading, text, size, word, kWordFieldSize, "the word: ") < 0) return -1;
      for (int i = 0; i < kWordFieldSize; ++i) entry.word[i] = static_cast<char>(word[i]);
    } else if (startsWith(text, size, "reserved=")) {
      int value[kReservedSize * 2];
      bool valid = size == 9 + 2 * kReservedSize && !reserved;
      for (int i = 0; valid && i < 2 * kReservedSize; ++i) valid = (value[i] = hexDigit(text[9 + i])) >= 0;
      if (!valid) {
        setProblem(reading.problem, reading.line, "reserved= needs 8 hex digits, once, at the end");
        return -1;
      }
      for (int i = 0; i < kReservedSize; ++i) {
        entry.reserved[i] = static_cast<unsigned char>(value[2 * i] << 4 | value[2 * i + 1]);
      }
      reserved = true;
    } else {
      std::int64_t number = 0;
      if (reserved || readDecimal(text, size, 65535, number) != size) {
        setProblem(reading.problem, reading.line, "a slot is not a number from 0 to 65535: ", -1,
                   nullptr);
        return -1;
      }
      if (slots == kSentenceSlots) {
        setProblem(reading.problem, reading.line, "more than ten slots");
        return -1;
      }
      entry.sentenceNumbers[slots++] = static_cast<std::uint16_t>(number);
    }
    ++token;
    at = end;
  }
  if (token == 0) {
    setProblem(reading.problem, reading.line, "the word is missing (\\0 for an empty one)");
    return -1;
  }
  ++reading.entries;
  unsigned char bytes[kWordEntrySize];
  encodeWordEntry(entry, bytes);
  return emit(reading, ExportPart::entries, bytes, kWordEntrySize);
}

int readTailLine(Reading& reading, const char* rest, int length) {
  const bool sentenceFile = startsWith(rest, length, "BUN.DAT ");
  const bool indexFile = startsWith(rest, length, "MATRIX.DAT ");
  if (!sentenceFile && !indexFile) {
    setProblem(reading.problem, reading.line, "tail of BUN.DAT or of MATRIX.DAT expected");
    return -1;
  }
  if (sentenceFile ? (reading.sentenceTail || reading.entries > 0) : reading.entryTail) {
    setProblem(reading.problem, reading.line, "a tail out of place (one per file, after its records)");
    return -1;
  }
  const int skip = sentenceFile ? 8 : 11;
  const int recordSize = sentenceFile ? kSentenceRecordSize : kWordEntrySize;
  unsigned char tail[kSentenceRecordSize];
  const char* why = nullptr;
  const int count = readText(rest + skip, length - skip, tail, recordSize - 1, reading.decoder, why);
  if (count < 0) {
    setProblem(reading.problem, reading.line, "the tail: ", -1, why);
    return -1;
  }
  if (count == 0) {
    setProblem(reading.problem, reading.line, "an empty tail");
    return -1;
  }
  (sentenceFile ? reading.sentenceTail : reading.entryTail) = true;
  return emit(reading, sentenceFile ? ExportPart::sentences : ExportPart::entries, tail, count);
}

bool isBlank(const char* line, int length) {
  for (int i = 0; i < length; ++i) {
    if (line[i] != ' ' && line[i] != '\t') return false;
  }
  return true;
}

int readLine(Reading& reading, const char* line, int length) {
  if (length > 0 && line[length - 1] == '\r') --length;
  if (reading.line == 1) {
    if (startsWith(line, length, "\xEF\xBB\xBF")) {
      line += 3;
      length -= 3;
    }
    if (length != static_cast<int>(sizeof kExportHeader) - 1 ||
        !startsWith(line, length, kExportHeader)) {
      setProblem(reading.problem, 1, "not an export of kotoba-memory (its first line is \"",
                 -1, "kotoba-memory export 1\")");
      return -1;
    }
    return 0;
  }
  if (isBlank(line, length) || line[0] == '#') return 0;
  if (startsWith(line, length, "s ")) return readSentenceLine(reading, line + 2, length - 2);
  if (startsWith(line, length, "w ")) return readEntryLine(reading, line + 2, length - 2);
  if (startsWith(line, length, "tail ")) return readTailLine(reading, line + 5, length - 5);
  setProblem(reading.problem, reading.line, "a line that is none of s, w, tail, # or blank");
  return -1;
}

} // namespace

int readExportText(FileSystem& fileSystem, int handle, TextDecoder& decoder, ExportPart part,
                   RecordWriter* writer, ImportProblem& problem, ExportCounts* counts) {
  LineReader& reader = lineReader;
  reader.start(fileSystem, handle);
  Reading reading{part, writer, decoder, problem};
  for (;;) {
    const char* line = nullptr;
    int length = 0;
    const int result = reader.next(line, length);
    if (result == 0) break;
    if (result == -1) {
      setProblem(problem, 0, "cannot read the file");
      return -1;
    }
    ++reading.line;
    if (result == -2) {
      setProblem(problem, reading.line, "a line longer than 4096 bytes");
      return -1;
    }
    if (readLine(reading, line, length) < 0) return -1;
  }
  if (reading.line == 0) {
    setProblem(problem, 1, "an empty file, not an export of kotoba-memory");
    return -1;
  }
  if (counts != nullptr) *counts = {reading.sentences, reading.entries};
  return 0;
}

namespace {

// Records to a new file through one fixed buffer.
class FileRecordWriter final : public RecordWriter {
public:
  void start(FileSystem& fileSystem, int handle) {
    fileSystem_ = &fileSystem;
    handle_ = handle;
    count_ = 0;
    end_ = 0;
  }
  int write(const unsigned char* bytes, int count) override {
    if (count_ + count > kWriteBufferSize && flush() != 0) return -1;
    for (int i = 0; i < count; ++i) buffer_[count_++] = bytes[i];
    return 0;
  }
  int flush() {
    const int count = count_;
    count_ = 0;
    if (count == 0) return 0;
    if (fileSystem_->writeAt(handle_, buffer_, count, end_) != count) return -1;
    end_ += count;
    return 0;
  }

private:
  static constexpr int kWriteBufferSize = 64 * 1024;
  FileSystem* fileSystem_ = nullptr;
  int handle_ = -1;
  int count_ = 0;
  std::int32_t end_ = 0; // each flush after the last
  unsigned char buffer_[kWriteBufferSize];
};

FileRecordWriter recordWriter; // its 64 KiB buffer in static storage

// The new pair, generated afresh from the export text for each file.
class ExportContents final : public PairContents {
public:
  ExportContents(MemoryTool& tool, int text, ImportProblem& problem)
      : tool_(tool), text_(text), problem_(problem) {}

  bool writeSentences(FileSystem& fileSystem, int handle) override {
    return write(ExportPart::sentences, fileSystem, handle);
  }
  bool writeWordEntries(FileSystem& fileSystem, int handle) override {
    return write(ExportPart::entries, fileSystem, handle);
  }

private:
  bool write(ExportPart part, FileSystem& fileSystem, int handle) {
    recordWriter.start(fileSystem, handle);
    return readExportText(tool_.fileSystem, text_, tool_.decoder, part, &recordWriter, problem_) == 0 &&
           recordWriter.flush() == 0;
  }

  MemoryTool& tool_;
  int text_;
  ImportProblem& problem_;
};

void reportProblem(MemoryTool& tool, const char* file, const ImportProblem& problem) {
  TextOutput& errors = tool.errors;
  errors.put("kotoba-memory: ");
  errors.put(file);
  if (problem.line > 0) {
    errors.put(" line ");
    errors.putNumber(problem.line);
  }
  errors.put(": ");
  errors.put(problem.text);
  errors.put("; nothing changed\n");
  errors.flush();
}

} // namespace

int importMemory(MemoryTool& tool, const char* file) {
  FileSystem& fileSystem = tool.fileSystem;
  const int text = fileSystem.open(file, FileOpenMode::readOnly);
  if (text < 0) {
    reportError(tool, file, ": ", fileSystem.lastFailure());
    return kStatusError;
  }
  ImportProblem problem;
  ExportCounts counts;
  if (readExportText(fileSystem, text, tool.decoder, ExportPart::check, nullptr, problem, &counts) != 0) {
    fileSystem.close(text);
    reportProblem(tool, file, problem);
    return kStatusError;
  }
  const int folder = lockMemory(fileSystem);
  if (folder < 0) {
    fileSystem.close(text);
    reportError(tool, folder == kMemoryInUse
                          ? "the memory is in use (a talk or seeddict runs on it); nothing changed"
                          : "cannot open the memory folder; nothing changed");
    return kStatusError;
  }
  PairReplacement result = PairReplacement::writeFailed;
  PairFailure failure;
  if (finishPendingReplacement(fileSystem, folder, failure) == 0) {
    ExportContents contents(tool, text, problem);
    result = replacePair(fileSystem, folder, contents, failure);
  }
  fileSystem.close(folder);
  fileSystem.close(text);
  if (result == PairReplacement::done) {
    tool.out.put("imported ");
    tool.out.putNumber(counts.sentences);
    tool.out.put(" sentences and ");
    tool.out.putNumber(counts.entries);
    tool.out.put(" word entries\n");
    tool.out.flush();
    return kStatusSuccess;
  }
  if (problem.line > 0) reportProblem(tool, file, problem); // the text changed meanwhile
  TextOutput& errors = tool.errors;
  errors.put("kotoba-memory: ");
  if (failure.file != nullptr) {
    errors.put(failure.file);
    errors.put(": ");
  }
  errors.put(failure.reason[0] != '\0' ? failure.reason : "cannot write the new pair");
  // Once the marker is whole the new pair is decided: the next start completes it.
  errors.put(result == PairReplacement::writeFailed && replacementPending(fileSystem)
                 ? "; the new memory is decided, and the next start of talk completes it\n"
                 : "; her memory is as it was\n");
  errors.flush();
  return kStatusError;
}
