#include "memory_tool/export_reader.h"

#include "learning/record_formats.h"
#include "memory_tool/export_format.h"
#include "memory_tool/line_reader.h"
#include "memory_tool/number_text.h"
#include "memory_tool/record_text.h"
#include "memory_tool/record_writer.h"

namespace {

// What a file with 32-bit offsets can hold.
constexpr std::int64_t kMaxSentenceRecords = INT32_MAX / kSentenceRecordSize - 1;
constexpr std::int64_t kMaxEntryRecords = INT32_MAX / kWordEntrySize - 1;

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

// The state of a read: where it is in the order of the text, and what it writes.
struct Reading {
  ExportPart part;             // the records written: none, or those of one file
  RecordWriter* writer;        // where they go (none for a check)
  TextDecoder& decoder;        // the text's UTF-8 to Shift-JIS
  ImportProblem& problem;      // what is wrong, once something is
  std::int64_t line = 0;       // the number of the line being read
  std::int64_t sentences = 0;  // sentence lines so far
  std::int64_t entries = 0;    // word entry lines so far
  bool sentenceTail = false;   // the tail of BUN.DAT was read
  bool entryTail = false;      // the tail of MATRIX.DAT was read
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
    const bool header = (length == static_cast<int>(sizeof kExportHeader) - 1 &&
                         startsWith(line, length, kExportHeader)) ||
                        (length == 22 && startsWith(line, length, "kotoba-memory export 1"));
    if (!header) {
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
  if (startsWith(line, length, "end ")) return 0;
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

