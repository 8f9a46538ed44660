#pragma once
// An export text (export_format.h) read back: checked, or made into the records of one
// file. An error in it is reported with its line number.
//
// What the text may hold beyond what export writes: blank lines, lines that begin with
// '#', a CR before a line feed, a UTF-8 byte order mark, any UTF-8 character that has a
// Shift-JIS form, trailing zero slots, more spaces between the tokens of a word line.

#include <cstdint>

class FileSystem;
class RecordWriter;
class TextDecoder;

struct ImportProblem {
  std::int64_t line = 0; // 1-based; 0 when the file or the writer failed, not the text
  char text[160] = {};   // what is wrong there
};

enum class ExportPart { check, sentences, entries };

// What a text holds: its records, torn tails not counted.
struct ExportCounts {
  std::int64_t sentences = 0;
  std::int64_t entries = 0;
};

// Reads the export text of `handle` from its start. With `part` check, only checks it;
// otherwise writes the bytes of that file (its records, then its torn tail) to
// `writer`. 0, with `counts` when given; -1 with `problem` (line 0 when the text file
// itself failed or the writer fell short).
int readExportText(FileSystem& fileSystem, int handle, TextDecoder& decoder, ExportPart part,
                   RecordWriter* writer, ImportProblem& problem, ExportCounts* counts = nullptr);
