#pragma once
// The memory tool over in-memory files: a pair exported to text, and text imported back
// into a pair, with the tool's own reader and writer. Shared by the unit tests and the
// round-trip fuzz target.

#include <string>

#include "memory_tool/export_reader.h"
#include "memory_tool/export_writer.h"
#include "memory_tool/record_writer.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "platform/tool_process.h"
#include "tests/support/memory_file_system.h"

// Everything written, kept.
class StringSink final : public ByteSink {
public:
  std::string bytes;
  int write(const char* data, int count) override {
    bytes.append(data, static_cast<std::size_t>(count));
    return 0;
  }
};

class RecordString final : public RecordWriter {
public:
  std::string bytes;
  int write(const unsigned char* data, int count) override {
    bytes.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
    return 0;
  }
};

// A tool over a MemoryFileSystem, its outputs kept as strings. The character forms and
// the decoder are made once: they hold converters and a table of every code.
struct MemoryToolHarness {
  MemoryFileSystem fileSystem;
  StringSink output;
  StringSink errorOutput;
  TextOutput out{output};
  TextOutput errors{errorOutput};
  MemoryTool tool;

  explicit MemoryToolHarness(TerminalEncoding encoding = TerminalEncoding::utf8)
      : tool{fileSystem, out, errors, forms(), decoder(), encoding} {}

  static CharacterForms& forms() {
    static CharacterForms table;
    return table;
  }
  static TextDecoder& decoder() {
    static TextDecoder textDecoder;
    return textDecoder;
  }

  void setPair(const std::string& sentences, const std::string& entries) {
    fileSystem.files[kSentenceFileName] = sentences;
    fileSystem.files[kIndexFileName] = entries;
  }

  // The export of the pair in the file system; empty when it could not be read.
  std::string exportText() {
    PairForReading pair;
    if (openPairForReading(tool, pair) != 0) return {};
    StringSink sink;
    TextOutput text(sink);
    const bool complete = writeExport(tool, pair, text);
    text.flush();
    closePair(tool, pair);
    return complete ? sink.bytes : std::string();
  }

  // Reads `text` as an import would, in one pass: "" and the two files' bytes, or the
  // problem as "line N: text" (line 0 when it is not at one line).
  std::string importText(const std::string& text, std::string& sentences, std::string& entries) {
    static ExportReader reader; // its 64 KiB buffer
    fileSystem.files["import.txt"] = text;
    const int handle = fileSystem.open("import.txt", FileOpenMode::readOnly);
    RecordString sentenceBytes;
    RecordString entryBytes;
    ExportRead result = reader.start(fileSystem, handle, decoder());
    if (result == ExportRead::done) result = reader.read(ExportPart::sentences, &sentenceBytes);
    if (result == ExportRead::done) result = reader.read(ExportPart::entries, &entryBytes);
    fileSystem.close(handle);
    fileSystem.files.erase("import.txt");
    if (result != ExportRead::done) {
      return "line " + std::to_string(reader.problem().line) + ": " + reader.problem().text;
    }
    sentences = sentenceBytes.bytes;
    entries = entryBytes.bytes;
    return {};
  }
};
