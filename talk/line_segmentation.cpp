#include "talk/line_segmentation.h"

#include "learning/record_formats.h"
#include "platform/tokenizer.h"
#include "talk/line_validation.h"
#include "text/byte_class.h"

namespace {

constexpr unsigned char kFullWidthSpaceLead = 0x81;
constexpr unsigned char kFullWidthSpaceTrail = 0x40;

// The line's tokens: token k runs from start(k) to ends[k]; gap k lies between tokens k
// and k + 1.
struct Tokens {
  const int* ends;
  int count;
  bool madeOfWordCharacters[kMostTokens]; // every character of token k is kept by validation
  int start(int k) const { return k == 0 ? 0 : ends[k - 1]; }
};

// The words she might know, as runs of tokens.
struct Candidates {
  TextSpan spans[kMostTextSpans];     // in the line's bytes, for the lookup
  std::uint8_t first[kMostTextSpans]; // the first token of each
  std::uint8_t last[kMostTextSpans];  // its last token
  std::uint8_t known[kMostTextSpans]; // 1 when she knows it
  int count = 0;
};

// Whether every character from `from` to `to` is one that validation keeps.
bool allWordCharacters(const char* line, int from, int to) {
  // classifyCharacter looks at the byte after a lead byte: the piece ends with a NUL.
  char piece[kLineLimit + 1] = {};
  for (int i = from; i < to; ++i) piece[i - from] = line[i];
  for (int at = 0; at < to - from;) {
    int size = 1;
    if (classifyCharacter(piece, at, size) == CharacterClass::separator) return false;
    at += size;
  }
  return true;
}

// Rule 2 decides where a space may go at all: so only runs of word tokens need a look.
void collectCandidates(const Tokens& tokens, Candidates& candidates) {
  for (int first = 0; first < tokens.count; ++first) {
    for (int last = first + 1; last < tokens.count; ++last) {
      if (!tokens.madeOfWordCharacters[last - 1] || !tokens.madeOfWordCharacters[last]) break;
      const int length = tokens.ends[last] - tokens.start(first);
      if (length > kMaxWordLength) break; // no entry holds a longer word
      const int i = candidates.count++;
      candidates.spans[i] = {static_cast<std::uint8_t>(tokens.start(first)),
                             static_cast<std::uint8_t>(length)};
      candidates.first[i] = static_cast<std::uint8_t>(first);
      candidates.last[i] = static_cast<std::uint8_t>(last);
    }
  }
}

// The known candidate to take next: the longest, then the leftmost; -1 when none is left.
int nextKnown(const Candidates& candidates) {
  int best = -1;
  for (int i = 0; i < candidates.count; ++i) {
    if (candidates.known[i] == 0) continue;
    const TextSpan& span = candidates.spans[i];
    if (best < 0 || span.length > candidates.spans[best].length ||
        (span.length == candidates.spans[best].length && span.start < candidates.spans[best].start)) {
      best = i;
    }
  }
  return best;
}

// Rule 3: the gaps inside each known word taken get no space.
void keepKnownWordsWhole(Candidates& candidates, bool gapKept[]) {
  bool taken[kMostTokens] = {};
  for (int best = nextKnown(candidates); best >= 0; best = nextKnown(candidates)) {
    candidates.known[best] = 0;
    const int first = candidates.first[best];
    const int last = candidates.last[best];
    bool free = true;
    for (int k = first; k <= last; ++k) free = free && !taken[k];
    if (!free) continue;
    for (int k = first; k <= last; ++k) taken[k] = true;
    for (int k = first; k < last; ++k) gapKept[k] = true;
  }
}

Candidates candidates; // static: a few KiB, and talk is single-threaded

} // namespace

bool holdsSpace(const char* line, int count) {
  for (int at = 0; at < count;) {
    if (line[at] == ' ') return true;
    if (at + 1 < count && ByteClass::isSjisLead(line[at]) && ByteClass::isSjisTrail(line[at + 1])) {
      if (static_cast<unsigned char>(line[at]) == kFullWidthSpaceLead &&
          static_cast<unsigned char>(line[at + 1]) == kFullWidthSpaceTrail) {
        return true;
      }
      at += 2;
    } else {
      at += 1;
    }
  }
  return false;
}

int placeSpaces(char* line, int count, const int ends[], int endCount, KnownWords& knownWords) {
  if (endCount < 2 || endCount > kMostTokens || count > kLineLimit) return count;
  for (int k = 0; k < endCount; ++k) {
    if (ends[k] <= (k == 0 ? 0 : ends[k - 1]) || ends[k] > count) return count;
  }
  if (ends[endCount - 1] != count) return count;
  Tokens tokens{ends, endCount, {}};
  for (int k = 0; k < endCount; ++k) {
    tokens.madeOfWordCharacters[k] = allWordCharacters(line, tokens.start(k), ends[k]);
  }
  candidates.count = 0;
  collectCandidates(tokens, candidates);
  bool gapKept[kMostTokens] = {};
  if (candidates.count > 0) {
    if (knownWords.lookUp(line, candidates.spans, candidates.count, candidates.known) < 0) {
      return count;
    }
    keepKnownWordsWhole(candidates, gapKept);
  }
  // Rules 2 and 4: the spaces from the left, as many as the limit leaves room for.
  bool spaceAfter[kMostTokens] = {};
  int room = kLineLimit - count;
  for (int k = 0; k + 1 < endCount && room > 0; ++k) {
    spaceAfter[k] = tokens.madeOfWordCharacters[k] && tokens.madeOfWordCharacters[k + 1] &&
                    !gapKept[k];
    if (spaceAfter[k]) --room;
  }
  char segmented[kLineLimit + 1];
  int length = 0;
  for (int k = 0; k < endCount; ++k) {
    for (int at = tokens.start(k); at < ends[k]; ++at) segmented[length++] = line[at];
    if (spaceAfter[k]) segmented[length++] = ' ';
  }
  for (int i = 0; i < length; ++i) line[i] = segmented[i];
  line[length] = '\0';
  return length;
}

namespace {

// Her memory's words, found in MATRIX.DAT.
class IndexWords final : public KnownWords {
public:
  explicit IndexWords(LearningFiles& files) : files_(files) {}
  int lookUp(const char* line, const TextSpan spans[], int count, std::uint8_t known[]) override {
    return findKnownWords(files_, line, spans, count, known);
  }

private:
  LearningFiles& files_;
};

} // namespace

int LineSegmenter::filterLine(char* buffer, int count) {
  if (count <= 0 || holdsSpace(buffer, count)) return count;
  int ends[kMostTokens];
  const int endCount = tokenizer_.tokenEnds(buffer, count, ends, kMostTokens);
  if (endCount < 0) return count;
  IndexWords words(files_);
  return placeSpaces(buffer, count, ends, endCount, words);
}
