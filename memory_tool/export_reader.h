#pragma once
// An export text (export_format.h) read back in one pass: the records of BUN.DAT, then,
// from where they end, those of MATRIX.DAT, each written as it is checked. An error in it
// is reported with its line number.
//
// What the text may hold beyond what export writes: blank lines, lines that begin with
// '#', a CR before a line feed, a UTF-8 byte order mark, any UTF-8 character that has a
// Shift-JIS form, trailing zero slots, more spaces between and after the tokens of a word
// line and of the end line. Every keyword, file name and number is taken only whole: a
// token that merely begins like one is an error.
//
// A version-2 text is whole only with its end line, ended by a line feed, whose counts
// are those of the lines read: anything else is refused as an incomplete export. A
// version-1 text has no end line; it is read, but nothing tells whether it is whole.

#include <cstdint>

#include "memory_tool/line_reader.h"

class FileSystem;
class RecordWriter;
class TextDecoder;

struct ImportProblem {
  std::int64_t line = 0; // 1-based; 0 when it is not at one line
  char text[160] = {};   // what is wrong there
};

// The records of one file, as they follow each other in the text.
enum class ExportPart { sentences, entries };

// What a text holds: its records, torn tails not counted.
struct ExportCounts {
  std::int64_t sentences = 0; // BUN.DAT records
  std::int64_t entries = 0; // MATRIX.DAT records
};

enum class ExportRead {
  done,        // the part is read, and its bytes written
  badText,     // an error in the text, or the text could not be read: problem()
  writeFailed, // the writer fell short
};

// Where a reading is in the text, and what it has seen.
struct ExportReading {
  TextDecoder* decoder = nullptr; // the text's UTF-8 to Shift-JIS
  RecordWriter* writer = nullptr; // where the records of the part go (none: only checked)
  ExportPart part = ExportPart::sentences; // the part being read
  ImportProblem problem;          // what is wrong, once something is
  int version = 0;                // of the header: 1 or 2
  std::int64_t line = 0;          // the number of the line being read
  std::int64_t sentences = 0;     // sentence lines so far
  std::int64_t entries = 0;       // word entry lines so far
  bool sentenceTail = false;      // the tail of BUN.DAT was read
  bool entryTail = false;         // the tail of MATRIX.DAT was read
  bool ended = false;             // the end line was read, and its counts agreed
};

class ExportReader {
public:
  // At the start of the open text `handle`: reads its first line, which names the format.
  ExportRead start(FileSystem& fileSystem, int handle, TextDecoder& decoder);

  // Reads on through the lines of `part`, writing its bytes (its records, then its torn
  // tail) to `writer` when one is given. The sentences stop before the first line of the
  // entries, which the entries begin with; the entries go on to the end of the text, and
  // a version-2 text is then known to be whole.
  ExportRead read(ExportPart part, RecordWriter* writer);

  const ImportProblem& problem() const { return reading_.problem; }
  ExportCounts counts() const { return {reading_.sentences, reading_.entries}; }
  // A version-2 text, read to its end line: nothing of it can have been lost.
  bool checkedWhole() const { return reading_.ended; }

private:
  // The line the sentences stopped before, kept for the entries (the reader's buffer
  // holds it until the next line is asked for).
  struct HeldLine {
    const char* text = nullptr; // nullptr: none
    int length = 0; // its bytes, the line feed not counted
    bool fed = false;           // it ended with a line feed
  };

  FileSystem* fileSystem_ = nullptr; // the text's, for the reason a read failed
  ExportReading reading_; // how far the text is read, and what it gave
  HeldLine held_; // the line between the sentences and the entries
  LineReader lines_; // its 64 KiB buffer: keep readers in static storage
};
