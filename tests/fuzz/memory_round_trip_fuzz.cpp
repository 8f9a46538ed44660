// The memory tool on arbitrary pairs and arbitrary import texts, over the in-memory file
// system.
//
// The input: one mode byte, then the body.
//   mode bit 0 clear: the body is a pair, BUN.DAT and MATRIX.DAT cut apart by "@@@@" (a
//     missing part is empty). Checked: the export is plain UTF-8 lines, and importing it
//     gives both files back byte for byte; check, stats and the listings end with a
//     status of theirs and never write a control byte but the line feed and the tab.
//   mode bit 0 set: the body is an import text. Checked: it is refused with a line
//     number within the text, or the pair it gives exports to a text that imports to the
//     very same pair.
// Beyond that: no crash, no sanitizer report, no hang.

#include <cstddef>
#include <cstdint>
#include <string>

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
