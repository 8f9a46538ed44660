#pragma once
// What a morphological analyser tells of the tokens of a Shift-JIS line: the one thing the
// word segmentation of talk (talk/line_segmentation.h) asks of it. MeCab stands behind it
// in the program (platform/mecab_tokenizer.h); the tests give the tokens themselves.

#include <cstdint>

// What a token does for the spacing, from its part of speech.
enum class WordClass : std::uint8_t {
  word,         // an independent word: verb, adjective, adverb, conjunction, interjection
  noun,         // a noun or an adjectival noun: a copula after it stands apart
  verbalNoun,   // a noun that takes する (勉強する)
  suru,         // する itself
  number,       // a numeral: the next numeral is part of it
  thing,        // こと, もの: a word that keeps its copula (ことです)
  prefix,       // お, ご: what follows is part of it
  bound,        // binds to what is before: auxiliaries, final and conjunctive particles,
                // non-independent verbs and adjectives, suffixes, the nominalisers ん and の
  nounSuffix,   // a suffix of a noun (三時, 東京駅): bound, and still a noun for a copula
  copula,       // だ, です and their forms
  role,         // a particle that marks a word's role: は が を に へ と で も の から まで
  question,     // か: final when nothing but final particles follows, else a role particle
};

struct Token {
  int end;              // its end, a byte offset into the line
  WordClass wordClass; // what it is, for the spacing rules
  bool unknown;         // the analyser's dictionary does not hold it
};

// `end - start` bytes from `start`, to be taken as one token.
struct WholeStretch {
  int start; // the first byte
  int end; // the byte after the last
};

class Tokenizer {
public:
  // The tokens of the `count` bytes of `line`, in order, each ending on a character
  // boundary after the one before, the last one at `count`, with each of the `wholeCount`
  // stretches (character-aligned, in order, not overlapping) taken as one token: the
  // number of tokens written (at most `capacity`); -1 when the line does not convert to
  // UTF-8 and back to the very same bytes, or the analyser failed on it.
  virtual int tokenize(const char* line, int count, const WholeStretch whole[], int wholeCount,
                       Token tokens[], int capacity) = 0;

protected:
  ~Tokenizer() = default;
};
