// The spacing of talk --segment on arbitrary lines, tokens and known words. The input is
// the line (at most kLineLimit bytes), "@@@@", then one byte a token: its length (1 to 4
// bytes, cut at the line's end), its class and whether the analyser knew it; the last token
// takes the rest of the line. Whether a piece is a word she knows is a hash of its bytes.
//
// Checked on every input:
//  1. the words taken whole are in order, do not overlap, lie in the line, and hold 3 to 21
//     bytes; every piece asked about is 3 to 21 bytes long and in the line;
//  2. the spaced line never passes kLineLimit bytes, ends with a NUL, and is the line with
//     ASCII spaces put between its bytes: taking them out gives the line back;
//  3. no space falls inside a word taken whole.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "talk/line_segmentation.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

class HashedWords final : public KnownWords {
public:
  int lookUp(const char* line, const TextSpan spans[], int count, std::uint8_t known[]) override {
    FUZZ_CHECK(count >= 0 && count <= kMostTextSpans);
    for (int i = 0; i < count; ++i) {
      FUZZ_CHECK(spans[i].length >= 3 && spans[i].length <= 21);
      FUZZ_CHECK(spans[i].start + spans[i].length <= lineLength);
      unsigned hash = 2166136261u;
      for (int b = 0; b < spans[i].length; ++b) {
        hash = (hash ^ static_cast<unsigned char>(line[spans[i].start + b])) * 16777619u;
      }
      known[i] = (hash & 3u) == 0 ? 1 : 0;
    }
    return 0;
  }
  int lineLength = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string parts[2];
  splitAtSeparators(std::string(reinterpret_cast<const char*>(data), size), parts, 2);
  std::string line = parts[0].substr(0, kLineLimit);
  if (line.empty()) return 0;
  const int count = static_cast<int>(line.size());
  std::vector<Token> tokens;
  int end = 0;
  for (std::size_t i = 0; end < count; ++i) {
    const unsigned byte = i < parts[1].size() ? static_cast<unsigned char>(parts[1][i]) : 0xFFu;
    end = i + 1 >= parts[1].size() ? count : end + 1 + static_cast<int>(byte & 3u);
    if (end > count) end = count;
    tokens.push_back({end, static_cast<WordClass>((byte >> 2) % 12u), (byte & 0x80u) != 0});
  }
  HashedWords words;
  words.lineLength = count;
  WholeStretch whole[kMostWholeWords];
  WholeWordCandidates candidates;
  const int wholeCount = chooseWholeWords(line.c_str(), count, tokens.data(),
                                          static_cast<int>(tokens.size()), words, whole,
                                          candidates);
  FUZZ_CHECK(wholeCount >= 0 && wholeCount <= kMostWholeWords);
  for (int w = 0; w < wholeCount; ++w) {
    FUZZ_CHECK(whole[w].end - whole[w].start >= 3 && whole[w].end - whole[w].start <= 21);
    FUZZ_CHECK(whole[w].start >= (w == 0 ? 0 : whole[w - 1].end) && whole[w].end <= count);
  }
  char buffer[kLineLimit + 1];
  std::memcpy(buffer, line.data(), line.size());
  buffer[count] = '\0';
  const int spaced =
      placeSpaces(buffer, count, tokens.data(), static_cast<int>(tokens.size()), whole, wholeCount);
  FUZZ_CHECK(spaced >= count && spaced <= kLineLimit && buffer[spaced] == '\0');
  int at = 0;
  int inside = -1; // the word taken whole the line's byte `at` lies in
  for (int i = 0; i < spaced; ++i) {
    if (at < count && buffer[i] == line[at]) {
      ++at;
      continue;
    }
    FUZZ_CHECK(buffer[i] == ' ');
    for (int w = 0; w < wholeCount; ++w)
      inside = at > whole[w].start && at < whole[w].end ? w : inside;
    FUZZ_CHECK(inside < 0);
  }
  FUZZ_CHECK(at == count);
  return 0;
}
