// validateLine on arbitrary lines. The line sits in a buffer of exactly its length plus
// the NUL, so any read or write past the NUL is a sanitizer report.
//
// Checked on every line:
//  1. the result is one of 1, 0, -1, -2, -4; 1 exactly when the typed line ended in "?"
//     or in the bytes 0x81 0x48, for an accepted line;
//  2. -1 exactly when the typed line has no two word characters in a row, and then the
//     line is empty (its first byte is NUL);
//  3. otherwise the text never grew, is a normalized line, and is zeros from its NUL up
//     to the old end; normalizing it again changes nothing;
//  4. -2, -4 and acceptance agree with noTripleRepeat and noOverlongRun on the result.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "talk/line_validation.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

constexpr std::size_t kMaxLine = 135; // lineBuffer holds 136 bytes with the NUL

bool endsAsQuestion(const char* text, int length) {
  const auto byte = [&](int i) { return static_cast<unsigned char>(text[i]); };
  if (length >= 1 && byte(length - 1) == '?') return true;
  return length >= 2 && byte(length - 2) == 0x81 && byte(length - 1) == 0x48;
}

bool hasWordPair(const char* text, int length) {
  int run = 0;
  for (int position = 0; position < length;) {
    int size;
    run = classifyCharacter(text, position, size) == CharacterClass::word ? run + 1 : 0;
    if (run >= 2) return true;
    position += size;
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t length = 0;
  while (length < size && length < kMaxLine && data[length] != 0) ++length;
  const int oldLength = static_cast<int>(length);

  std::unique_ptr<char[]> typed(new char[length + 1]);
  std::memcpy(typed.get(), data, length);
  typed[length] = '\0';
  std::unique_ptr<char[]> line(new char[length + 1]);
  std::memcpy(line.get(), typed.get(), length + 1);

  const int result = validateLine(line.get());
  FUZZ_CHECK(result == kLineQuestion || result == kLineStatement || result == kLineNoWordPair ||
             result == kLineTripleRepeat || result == kLineOverlongRun);

  FUZZ_CHECK((result == kLineNoWordPair) == !hasWordPair(typed.get(), oldLength));
  if (result == kLineNoWordPair) {
    FUZZ_CHECK(line[0] == '\0'); // the empty line: only its first byte is promised
    return 0;
  }
  const int newLength = static_cast<int>(std::strlen(line.get()));
  FUZZ_CHECK(newLength <= oldLength);
  for (int i = newLength; i <= oldLength; ++i) FUZZ_CHECK(line[i] == '\0');

  FUZZ_CHECK(isNormalizedLine(line.get(), newLength));
  std::unique_ptr<char[]> again(new char[newLength + 1]);
  std::memcpy(again.get(), line.get(), static_cast<std::size_t>(newLength) + 1);
  FUZZ_CHECK(normalizeLine(again.get()) == 1);
  FUZZ_CHECK(std::memcmp(again.get(), line.get(), static_cast<std::size_t>(newLength) + 1) == 0);

  const int repeatFree = noTripleRepeat(line.get());
  const int runsShort = noOverlongRun(line.get());
  FUZZ_CHECK((result == kLineTripleRepeat) == (repeatFree == 0));
  FUZZ_CHECK((result == kLineOverlongRun) == (repeatFree == 1 && runsShort == 0));
  if (result >= 0) {
    FUZZ_CHECK(repeatFree == 1 && runsShort == 1);
    FUZZ_CHECK((result == kLineQuestion) == endsAsQuestion(typed.get(), oldLength));
  }
  return 0;
}
