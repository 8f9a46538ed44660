// talk's start-up and whole conversation on arbitrary learning files and typed keys, over
// the in-memory file system, a scripted console and a fixed clock.
//
// The input: six header bytes, then JYOGAI.TNG, BUN.DAT, MATRIX.DAT and the keys, cut
// apart by "@@@@" (a missing part is empty; Enter in the keys is \r). Header:
//   0: bit 0/1/2 JYOGAI.TNG/BUN.DAT/MATRIX.DAT present, bit 3 the /S option, bit 4/5
//      BUN.DAT/MATRIX.DAT read-only, bit 6 BUN.DAT locked by another process, bit 7 a
//      write falls short;
//   1: the hour; 2-3: the clock's seconds; 4: the number of the faulty positioned write;
//   5: its fault (modulo 3: eio, part, short).
// Checked, beyond no crash, no sanitizer report and no hang:
//  1. start-up gives 0 or 255; after 255 nothing is open and no file changed;
//  2. the conversation ends with 0, or with 1 only when a write fell short;
//  3. BUN.DAT keeps its whole records as they were and only gains records, each a
//     normalized line (zeros after it); without a short write both record files hold
//     whole records only; JYOGAI.TNG never changes and no other file appears.
// With KOTOBA_FUZZ_SHOW set, the console text (Shift-JIS) goes to standard error: run the
// target on one input file to see the conversation it holds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "learning/record_formats.h"
#include "talk/conversation.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_console.h"

namespace {

constexpr std::size_t kHeaderSize = 6;

struct Parts {
  std::string exclusion, sentences, index, keys;
};

Parts split(const std::string& body) {
  std::string parts[4];
  splitAtSeparators(body, parts, 4);
  return {parts[0], parts[1], parts[2], parts[3]};
}

std::size_t wholeRecords(std::size_t size, std::size_t record) { return size / record * record; }

void checkNewSentences(const std::string& before, const std::string& after, bool torn) {
  const std::size_t kept = wholeRecords(before.size(), kSentenceRecordSize);
  FUZZ_CHECK(after.size() >= kept);
  FUZZ_CHECK(after.compare(0, kept, before, 0, kept) == 0);
  if (!torn) FUZZ_CHECK(after.size() % kSentenceRecordSize == 0);
  for (std::size_t at = kept; at + kSentenceRecordSize <= after.size(); at += kSentenceRecordSize) {
    char record[kSentenceRecordSize + 1] = {};
    std::memcpy(record, after.data() + at, kSentenceRecordSize);
    const int length = static_cast<int>(std::strlen(record));
    FUZZ_CHECK(length > 0);
    FUZZ_CHECK(isNormalizedLine(record, length));
    for (int i = length; i < kSentenceRecordSize; ++i) FUZZ_CHECK(record[i] == '\0');
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[kHeaderSize] = {};
  std::memcpy(header, data, size < kHeaderSize ? size : kHeaderSize);
  const std::string body = size > kHeaderSize
                               ? std::string(reinterpret_cast<const char*>(data) + kHeaderSize,
                                             size - kHeaderSize)
                               : std::string();
  const Parts parts = split(body);
  const std::uint8_t flags = header[0];

  MemoryFileSystem fs;
  if (flags & 0x01) fs.files[kExclusionFileName] = parts.exclusion;
  if (flags & 0x02) fs.files[kSentenceFileName] = parts.sentences;
  if (flags & 0x04) fs.files[kIndexFileName] = parts.index;
  if (flags & 0x10) fs.readOnlyNames.push_back(kSentenceFileName);
  if (flags & 0x20) fs.readOnlyNames.push_back(kIndexFileName);
  if (flags & 0x40) fs.lockedByOthers.push_back(kSentenceFileName);
  const bool faulty = (flags & 0x80) != 0 && header[4] != 0;
  if (faulty) {
    static const char* const kModes[] = {"eio", "part", "short"};
    const std::string plan =
        "pwrite:" + std::to_string(header[4]) + ":" + kModes[header[5] % 3];
    fs.planFaults(plan.c_str());
  }
  const auto filesBefore = fs.files;

  FixedClock clock;
  clock.hour = header[1] % 24;
  clock.seconds = static_cast<std::uint32_t>(header[2] | header[3] << 8);
  ScriptedConsole console(parts.keys);
  Services services{console, clock};
  const auto state = std::make_unique<ConversationState>();
  const char* const arguments[] = {"talk", "/S", nullptr};
  const int argumentCount = flags & 0x08 ? 2 : 1;

  const int startup = startTalk(*state, services, fs, readTalkOptions(argumentCount, arguments));
  FUZZ_CHECK(startup == 0 || startup == 255);
  if (startup != 0) {
    if (std::getenv("KOTOBA_FUZZ_SHOW") != nullptr) std::fputs(console.text.c_str(), stderr);
    FUZZ_CHECK(fs.openHandleCount() == 0);
    FUZZ_CHECK(fs.files == filesBefore);
    return 0;
  }

  const int status = talkUntilEnd(*state, services);
  if (std::getenv("KOTOBA_FUZZ_SHOW") != nullptr) {
    std::fwrite(console.text.data(), 1, console.text.size(), stderr);
  }
  FUZZ_CHECK(status == 0 || (status == 1 && faulty));
  const bool torn = faulty && fs.calls(kFaultPwrite) >= header[4];
  checkNewSentences(filesBefore.at(kSentenceFileName), fs.files[kSentenceFileName], torn);
  const std::string& indexBefore = filesBefore.at(kIndexFileName);
  const std::string& indexAfter = fs.files[kIndexFileName];
  FUZZ_CHECK(indexAfter.size() >= wholeRecords(indexBefore.size(), kWordEntrySize));
  if (!torn) FUZZ_CHECK(indexAfter.size() % kWordEntrySize == 0);
  FUZZ_CHECK(fs.files[kExclusionFileName] == filesBefore.at(kExclusionFileName));
  FUZZ_CHECK(fs.files.size() == 3);
  return 0;
}
