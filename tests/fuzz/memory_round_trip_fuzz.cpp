// The memory tool on arbitrary pairs and arbitrary import texts, over the in-memory file
// system.
//
// The input: one mode byte, then the body.
//   mode bit 0 clear: the body is a pair, BUN.DAT and MATRIX.DAT cut apart by "@@@@" (a
//     missing part is empty). Checked: the export is plain UTF-8 lines, and importing it
//     gives both files back byte for byte; check, stats and the listings end with a
//     status of theirs and never write a control byte but the line feed and the tab.
//   mode bit 0 set: the body is an import text. Checked: it is refused with a line
//     number within the text, or it holds only what the grammar allows, keyword by
//     keyword, and the pair it gives exports to a text that imports to the very same pair.
// Beyond that: no crash, no sanitizer report, no hang.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "memory_tool/memory_check.h"
#include "memory_tool/memory_sentences.h"
#include "memory_tool/memory_stats.h"
#include "memory_tool/memory_words.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/memory_round_trip.h"

namespace {

bool onlyLines(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\n' && byte != '\t') return false;
    if (byte == 0x7F) return false;
  }
  return true;
}

void roundTripPair(const std::string& body) {
  std::string parts[2];
  splitAtSeparators(body, parts, 2);
  const std::string& sentences = parts[0];
  const std::string& entries = parts[1];
  MemoryToolHarness harness;
  harness.setPair(sentences, entries);
  const std::string text = harness.exportText();
  FUZZ_CHECK(!text.empty());
  FUZZ_CHECK(onlyLines(text));
  std::string sentencesBack;
  std::string entriesBack;
  FUZZ_CHECK(harness.importText(text, sentencesBack, entriesBack).empty());
  FUZZ_CHECK(sentencesBack == sentences);
  FUZZ_CHECK(entriesBack == entries);

  const int checked = checkMemory(harness.tool);
  FUZZ_CHECK(checked == kStatusSuccess || checked == kStatusFound);
  FUZZ_CHECK(showStats(harness.tool) == kStatusSuccess);
  FUZZ_CHECK(showSentences(harness.tool, 1, 0) == kStatusSuccess);
  FUZZ_CHECK(showWords(harness.tool, nullptr, nullptr, 0, true) == kStatusSuccess);
  harness.out.flush();
  FUZZ_CHECK(onlyLines(harness.output.bytes));
  FUZZ_CHECK(harness.fileSystem.files.at(kSentenceFileName) == sentences);
  FUZZ_CHECK(harness.fileSystem.files.at(kIndexFileName) == entries);
}

std::vector<std::string> tokensOf(const std::string& line) {
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) tokens.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return tokens;
}

bool isDecimal(const std::string& token) {
  return !token.empty() && token.find_first_not_of("0123456789") == std::string::npos;
}

// What a text that was taken holds, by the grammar, keyword by keyword and whole: the
// first line is one of the two headers, every other line a note or begins with s, w or
// tail and a space, a tail names one of the two files, and an end line (version 2) has
// its five tokens and no other.
void checkTakenText(const std::string& body) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t end = std::min(body.find('\n', at), body.size());
    std::string line = body.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  FUZZ_CHECK(!lines.empty());
  std::string header = lines[0];
  if (header.rfind("\xEF\xBB\xBF", 0) == 0) header.erase(0, 3);
  const bool version2 = header == "kotoba-memory export 2";
  FUZZ_CHECK(version2 || header == "kotoba-memory export 1");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    if (line.rfind("s ", 0) == 0 || line.rfind("w ", 0) == 0) continue;
    if (line.rfind("tail ", 0) == 0) {
      const std::string file = line.substr(5, line.find(' ', 5) - 5);
      FUZZ_CHECK(file == "BUN.DAT" || file == "MATRIX.DAT");
      continue;
    }
    const std::vector<std::string> tokens = tokensOf(line);
    FUZZ_CHECK(version2 && tokens.size() == 5 && tokens[0] == "end" && isDecimal(tokens[1]) &&
               tokens[2] == "sentences" && isDecimal(tokens[3]) && tokens[4] == "entries");
  }
}

void importText(const std::string& body) {
  MemoryToolHarness harness;
  std::string sentences;
  std::string entries;
  const std::string problem = harness.importText(body, sentences, entries);
  if (!problem.empty()) {
    long lines = 1;
    for (const char c : body) lines += c == '\n';
    FUZZ_CHECK(problem.rfind("line ", 0) == 0);
    FUZZ_CHECK(std::stol(problem.substr(5)) <= lines);
    return;
  }
  checkTakenText(body);
  harness.setPair(sentences, entries);
  const std::string text = harness.exportText();
  std::string sentencesAgain;
  std::string entriesAgain;
  FUZZ_CHECK(harness.importText(text, sentencesAgain, entriesAgain).empty());
  FUZZ_CHECK(sentencesAgain == sentences);
  FUZZ_CHECK(entriesAgain == entries);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    roundTripPair(body);
  } else {
    importText(body);
  }
  return 0;
}
