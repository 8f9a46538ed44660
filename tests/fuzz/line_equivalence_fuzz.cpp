// The same conversation twice on arbitrary small learning files and keys: once on talk's
// own file steps (one pass of each file per line), once on the record-by-record
// reference's. Both must end with the same exit status, show the same screen, read the
// clock as often, learn as many words and leave the same files, byte for byte.
//
// The input: four header bytes, then JYOGAI.TNG, BUN.DAT, MATRIX.DAT and the keys, cut
// apart by "@@@@" (a missing part is empty; Enter in the keys is \r). Header:
//   0: bit 0 the /S option, bit 1 a write falls short, bit 2 lines without a space are
//      segmented (tests/support/drawn_segmenter.h: talk's turn then links from the pass
//      that segmentation made);
//   1: the clock's first second; 2: the number of the faulty positioned write; 3: its fault
//   (modulo 3: eio, part, short).
// The clock moves on by a second at each reading, so a draw made at another moment, or
// one draw more or less, changes every later choice.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "learning/record_formats.h"
#include "talk/conversation.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/drawn_segmenter.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/reference_store.h"
#include "tests/support/scripted_console.h"
#include "tests/support/ticking_clock.h"

namespace {

constexpr std::size_t kHeaderSize = 4;

struct TurnOutcome {
  int status = -1;
  std::string screen;
  int clockReads = 0;
  int newWords = 0;
  std::map<std::string, std::string> files;
};

TurnOutcome converse(const std::map<std::string, std::string>& files, const std::string& keys,
                 const std::uint8_t* header, const TurnFileSteps& steps) {
  MemoryFileSystem fileSystem;
  fileSystem.files = files;
  if ((header[0] & 0x02) != 0 && header[2] != 0) {
    static const char* const kModes[] = {"eio", "part", "short"};
    const std::string plan = "pwrite:" + std::to_string(header[2]) + ":" + kModes[header[3] % 3];
    fileSystem.planFaults(plan.c_str());
  }
  ScriptedConsole console(keys);
  TickingClock clock(header[1]);
  Services services{console, clock};
  const auto state = std::make_unique<ConversationState>();
  const char* const arguments[] = {"talk", "/S", nullptr};
  TurnOutcome outcome;
  outcome.status =
      startTalk(*state, services, fileSystem,
                readTalkOptions((header[0] & 0x01) != 0 ? 2 : 1, arguments));
  DrawnSegmenter segmenter(state->files);
  if ((header[0] & 0x04) != 0) services.typedLineFilter = &segmenter;
  if (outcome.status == 0) outcome.status = talkUntilEnd(*state, services, steps);
  outcome.screen = console.stream;
  outcome.clockReads = clock.reads;
  outcome.newWords = state->newWordCount;
  outcome.files = fileSystem.files;
  return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[kHeaderSize] = {};
  std::memcpy(header, data, size < kHeaderSize ? size : kHeaderSize);
  const std::string body =
      size > kHeaderSize
          ? std::string(reinterpret_cast<const char*>(data) + kHeaderSize, size - kHeaderSize)
          : std::string();
  std::string parts[4];
  splitAtSeparators(body, parts, 4);
  std::map<std::string, std::string> files;
  files[kExclusionFileName] = parts[0].empty() ? std::string("x") : parts[0];
  files[kSentenceFileName] = parts[1];
  files[kIndexFileName] = parts[2];

  const TurnOutcome fused = converse(files, parts[3], header, learningFileSteps);
  const TurnOutcome reference = converse(files, parts[3], header, referenceFileSteps);
  FUZZ_CHECK(fused.status == reference.status);
  FUZZ_CHECK(fused.screen == reference.screen);
  FUZZ_CHECK(fused.clockReads == reference.clockReads);
  FUZZ_CHECK(fused.newWords == reference.newWords);
  FUZZ_CHECK(fused.files == reference.files);
  return 0;
}
