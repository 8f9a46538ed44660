#include "talk/line_segmentation.h"

#include "learning/record_formats.h"
#include "platform/tokenizer.h"
#include "talk/line_validation.h"
#include "text/sjis_character.h"

namespace {

// A known word's bytes, as the index holds them.
constexpr int kShortestWholeWord = 3;

// Per byte of the line: whether a character starts there, and whether it is a character
// that validation keeps (a word character).
struct Characters {
  bool starts[kLineLimit + 1]; // a character starts at byte i (and at the end)
  bool isWord[kLineLimit + 1]; // byte i belongs to a word character
};

void readCharacters(const char* line, int count, Characters& characters) {
  // classifyCharacter looks at the byte after a lead byte: the copy ends with a NUL.
  char text[kLineLimit + 1] = {};
  for (int i = 0; i < count; ++i) text[i] = line[i];
  for (int i = 0; i <= count; ++i) characters.starts[i] = characters.isWord[i] = false;
  for (int at = 0; at < count;) {
    int size = 1;
    const bool word = classifyCharacter(text, at, size) != CharacterClass::separator;
    characters.starts[at] = true;
    for (int i = at; i < at + size && i < count; ++i) characters.isWord[i] = word;
    at += size;
  }
  characters.starts[count] = true;
}

bool allWordCharacters(const Characters& characters, int from, int to) {
  for (int i = from; i < to; ++i) {
    if (!characters.isWord[i]) return false;
  }
  return true;
}

bool validTokens(int count, const Token tokens[], int tokenCount) {
  if (tokenCount < 1 || tokenCount > kMostTokens || count > kLineLimit) return false;
  for (int k = 0; k < tokenCount; ++k) {
    if (tokens[k].end <= (k == 0 ? 0 : tokens[k - 1].end) || tokens[k].end > count) return false;
  }
  return tokens[tokenCount - 1].end == count;
}

int startOf(const Token tokens[], int k) { return k == 0 ? 0 : tokens[k - 1].end; }

// Where MeCab does not know better: every stretch of word characters that overlaps a
// token its dictionary does not hold, and every run of whole tokens of two or more.
void collectCandidates(const Characters& characters, int count, const Token tokens[],
                       int tokenCount, WholeWordCandidates& candidates) {
  candidates.count = 0;
  for (int start = 0; start < count; ++start) {
    if (!characters.starts[start]) continue;
    int k = 0; // the first token that ends after `start`
    while (tokens[k].end <= start) ++k;
    for (int end = start + kShortestWholeWord; end <= count && end - start <= kMaxWordLength;
         ++end) {
      if (!characters.starts[end]) continue;
      if (!allWordCharacters(characters, start, end)) break;
      bool overlapsUnknown = false;
      for (int j = k; j < tokenCount && startOf(tokens, j) < end; ++j) {
        overlapsUnknown = overlapsUnknown || tokens[j].unknown;
      }
      if (overlapsUnknown) candidates.add(start, end);
    }
  }
  for (int first = 0; first < tokenCount; ++first) {
    bool overlapsUnknown = tokens[first].unknown;
    for (int last = first + 1; last < tokenCount; ++last) {
      const int start = startOf(tokens, first);
      const int end = tokens[last].end;
      if (end - start > kMaxWordLength || !allWordCharacters(characters, start, end)) break;
      overlapsUnknown = overlapsUnknown || tokens[last].unknown;
      // One over an unknown token is among the stretches already.
      if (end - start >= kShortestWholeWord && !overlapsUnknown) candidates.add(start, end);
    }
  }
}

// The known candidate to take next: the longest, then the leftmost; -1 when none is left.
int nextKnown(const WholeWordCandidates& candidates) {
  int best = -1;
  for (int i = 0; i < candidates.count; ++i) {
    if (candidates.known[i] == 0) continue;
    const TextSpan& span = candidates.spans[i];
    if (best < 0 || span.length > candidates.spans[best].length ||
        (span.length == candidates.spans[best].length &&
         span.start < candidates.spans[best].start)) {
      best = i;
    }
  }
  return best;
}

bool isNounLike(WordClass wordClass) {
  return wordClass == WordClass::noun || wordClass == WordClass::verbalNoun ||
         wordClass == WordClass::number || wordClass == WordClass::nounSuffix;
}

// Whether a token of class `current` stays on the token before it (rule 4); `nextIsFinal`
// when no word token follows it, or only one that binds to it.
bool bindsToPrevious(WordClass previous, WordClass current, bool nextIsFinal) {
  if (previous == WordClass::prefix) return true;
  switch (current) {
  case WordClass::bound:
  case WordClass::nounSuffix:
    return true;
  case WordClass::copula:
    return !isNounLike(previous) && previous != WordClass::role && previous != WordClass::question;
  case WordClass::suru:
    return previous == WordClass::verbalNoun;
  case WordClass::number:
    return previous == WordClass::number;
  case WordClass::question:
    return nextIsFinal && previous != WordClass::role;
  default:
    return false;
  }
}

} // namespace

bool holdsSpace(const char* line, int count) {
  for (int at = 0; at < count;) {
    if (line[at] == ' ') return true;
    if (SjisText::isFullWidthSpaceAt(line, at, count)) return true;
    at += SjisText::characterLength(line, at, count);
  }
  return false;
}

int chooseWholeWords(const char* line, int count, const Token tokens[], int tokenCount,
                     KnownWords& knownWords, WholeStretch whole[],
                     WholeWordCandidates& candidates) {
  if (!validTokens(count, tokens, tokenCount)) return 0;
  Characters characters;
  readCharacters(line, count, characters);
  collectCandidates(characters, count, tokens, tokenCount, candidates);
  if (candidates.count == 0) return 0;
  if (knownWords.lookUp(line, candidates.spans, candidates.count, candidates.known) < 0) return -1;
  bool taken[kLineLimit] = {};
  int wholeCount = 0;
  for (int best = nextKnown(candidates); best >= 0 && wholeCount < kMostWholeWords;
       best = nextKnown(candidates)) {
    candidates.known[best] = 0;
    const int start = candidates.spans[best].start;
    const int end = start + candidates.spans[best].length;
    bool free = true;
    for (int i = start; i < end; ++i) free = free && !taken[i];
    if (!free) continue;
    for (int i = start; i < end; ++i) taken[i] = true;
    int at = wholeCount++;
    for (; at > 0 && whole[at - 1].start > start; --at) whole[at] = whole[at - 1];
    whole[at] = {start, end};
  }
  return wholeCount;
}

int placeSpaces(char* line, int count, const Token tokens[], int tokenCount,
                const WholeStretch whole[], int wholeCount) {
  if (!validTokens(count, tokens, tokenCount)) return count;
  Characters characters;
  readCharacters(line, count, characters);
  bool wordToken[kMostTokens];
  WordClass classes[kMostTokens];
  bool insideWhole[kMostTokens] = {}; // the gap after token k lies inside one of her words
  for (int k = 0; k < tokenCount; ++k) {
    const int start = startOf(tokens, k);
    wordToken[k] = allWordCharacters(characters, start, tokens[k].end);
    classes[k] = tokens[k].wordClass;
    for (int w = 0; w < wholeCount; ++w) {
      // Her words count as nouns.
      if (start >= whole[w].start && tokens[k].end <= whole[w].end) classes[k] = WordClass::noun;
      if (tokens[k].end > whole[w].start && tokens[k].end < whole[w].end) insideWhole[k] = true;
    }
  }
  // Rules 2, 4 and 5: the spaces from the left, as many as the limit leaves room for.
  bool spaceAfter[kMostTokens] = {};
  int room = kLineLimit - count;
  for (int k = 0; k + 1 < tokenCount && room > 0; ++k) {
    if (!wordToken[k] || !wordToken[k + 1] || insideWhole[k]) continue;
    const bool nextIsFinal = k + 2 >= tokenCount || !wordToken[k + 2] ||
                             classes[k + 2] == WordClass::bound;
    spaceAfter[k] = !bindsToPrevious(classes[k], classes[k + 1], nextIsFinal);
    if (spaceAfter[k]) --room;
  }
  char segmented[kLineLimit + 1];
  int length = 0;
  for (int k = 0; k < tokenCount; ++k) {
    for (int at = startOf(tokens, k); at < tokens[k].end; ++at) segmented[length++] = line[at];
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
  LearningFiles& files_; // her memory, whose index knows her words
};

} // namespace

int LineSegmenter::filterLine(char* buffer, int count) {
  if (count <= 0 || holdsSpace(buffer, count)) return count;
  Token tokens[kMostTokens];
  int tokenCount = tokenizer_.tokenize(buffer, count, nullptr, 0, tokens, kMostTokens);
  if (tokenCount < 0) return count;
  IndexWords words(files_);
  WholeStretch whole[kMostWholeWords];
  const int wholeCount = chooseWholeWords(buffer, count, tokens, tokenCount, words, whole,
                                          candidates_);
  if (wholeCount < 0) return count;
  if (wholeCount > 0) {
    tokenCount = tokenizer_.tokenize(buffer, count, whole, wholeCount, tokens, kMostTokens);
    if (tokenCount < 0) return count;
  }
  return placeSpaces(buffer, count, tokens, tokenCount, whole, wholeCount);
}
