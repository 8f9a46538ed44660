#pragma once
// import FILE: a new pair from an export text (memory_export.h), put in place of the old
// one all or nothing. The whole text is read and checked first; an error in it is
// reported with its line number and nothing is changed. Then the records are generated
// afresh from the text for each new file.
//
// What the text may hold beyond what export writes: blank lines, lines that begin with
// '#', a CR before a line feed, a UTF-8 byte order mark, any UTF-8 character that has a
// Shift-JIS form, trailing zero slots, more spaces between the tokens of a word line.

#include <cstdint>

class FileSystem;
class TextDecoder;
struct MemoryTool;

struct ImportProblem {
  std::int64_t line = 0;
  char text[160] = {};
};

// Where the records of an export text go: only the ones of one file are asked for.
class RecordWriter {
public:
  // 0, or -1 when the write fell short.
  virtual int write(const unsigned char* bytes, int count) = 0;

protected:
  ~RecordWriter() = default;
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

// import FILE: the whole text checked, then the pair replaced under the memory lock, as
// seeddict replaces it (learning/pair_replacement.h); a talk running on the memory
// holds the lock, and the import is refused. The exit status.
int importMemory(MemoryTool& tool, const char* file);
