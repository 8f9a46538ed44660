#pragma once
// Word segmentation (talk --segment): a line typed without a space is split into words
// before it is validated, as if the user had typed the spaces. A morphological analyser
// (platform/tokenizer.h) gives its tokens with their parts of speech; the rules here place
// the spaces, on the line's own Shift-JIS bytes, as a Japanese speaker spaces a sentence:
//  1. A line that holds a space, ASCII or full-width, is the user's own segmentation and
//     stays as typed; so does a line the analyser cannot take whole.
//  2. A space goes only between two tokens made of word characters (those that the
//     validation keeps: kana, kanji, the marks, letters and digits).
//  3. Her known words (entries of MATRIX.DAT, 3 to 21 bytes of word characters) are taken
//     whole where the analyser does not know better: one that overlaps a token its
//     dictionary does not hold, or that runs over two or more whole tokens. The longest
//     first, then the leftmost, none overlapping one taken; the line is analysed again
//     with them as single tokens. All of them are looked up at once.
//  4. Particles that mark a word's role stand alone; what inflects or ends a word stays on
//     it (auxiliaries, final and conjunctive particles, non-independent verbs and
//     adjectives, suffixes, the nominalisers ん and の); する stays on its noun, numerals
//     together, a prefix on its word; a final か on what it ends. A copula after a noun
//     starts a word of its own with what follows it (てんき だね), anywhere else it stays
//     on what is before (いいです, がんばってるんだよ, ことです).
//  5. The line never grows past kLineLimit bytes: the last spaces are left out.

#include <cstdint>

#include "learning/word_index.h"
#include "platform/tokenizer.h"
#include "talk/line_editor.h"

struct LearningFiles;

// A token ends at least one byte after the previous one.
inline constexpr int kMostTokens = kLineLimit;
// Words taken whole do not overlap and hold 3 bytes at least.
inline constexpr int kMostWholeWords = kLineLimit / 3;

// Which pieces of the line are words she knows: known[i] = 1 or 0 for each of the
// `count` spans; 0, or -1 when that cannot be told (the line then stays as typed).
class KnownWords {
public:
  virtual int lookUp(const char* line, const TextSpan spans[], int count, std::uint8_t known[]) = 0;

protected:
  ~KnownWords() = default;
};

// Her words that might be taken whole: pieces of the line, for one lookup.
struct WholeWordCandidates {
  TextSpan spans[kMostTextSpans];      // the pieces, in the order they were found
  std::uint8_t known[kMostTextSpans];  // the lookup's answer for each: 1 known, 0 not
  int count = 0;                       // entries of spans and known
  void add(int start, int end) {
    if (count < kMostTextSpans) {
      spans[count++] = {static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(end - start)};
    }
  }
};

// Whether the `count` bytes of `line` hold an ASCII space or a full-width one.
bool holdsSpace(const char* line, int count);

// Rule 3 on the `count` bytes of `line` and its tokens from an analysis without stretches:
// her words to take whole, in order, into `whole` (kMostWholeWords at least): their
// number, or -1 when the lookup failed. `candidates` holds the pieces looked up.
int chooseWholeWords(const char* line, int count, const Token tokens[], int tokenCount,
                     KnownWords& knownWords, WholeStretch whole[],
                     WholeWordCandidates& candidates);

// Rules 2, 4 and 5 on the `count` bytes of `line` (a buffer of kLineLimit + 1 bytes at
// least) and its tokens, the `wholeCount` stretches of `whole` being her words. The new
// byte count; the text ends with a NUL there.
int placeSpaces(char* line, int count, const Token tokens[], int tokenCount,
                const WholeStretch whole[], int wholeCount);

// The segmentation of talk --segment: MeCab's tokens and her memory's words.
class LineSegmenter final : public TypedLineFilter {
public:
  LineSegmenter(Tokenizer& tokenizer, LearningFiles& files)
      : tokenizer_(tokenizer), files_(files) {}
  // Rules 1 to 5 on a line just typed: its new byte count.
  int filterLine(char* buffer, int count) override;

private:
  Tokenizer& tokenizer_;           // MeCab, loaded for the run
  LearningFiles& files_;           // her memory, whose index knows her words
  WholeWordCandidates candidates_; // the pieces of the line being segmented
};
