#pragma once
// Where a morphological analyser ends the tokens of a Shift-JIS line: the one thing the
// word segmentation of talk (talk/line_segmentation.h) asks of it. MeCab stands behind it
// in the program (platform/mecab_tokenizer.h); the tests give the ends themselves.

class Tokenizer {
public:
  // The end of each token of the `count` bytes of `line`, as byte offsets into it, in
  // increasing order, each on a character boundary, the last one `count`: the number of
  // ends written (at most `capacity`); -1 when the line does not convert to UTF-8 and
  // back to the very same bytes, or the analyser failed on it.
  virtual int tokenEnds(const char* line, int count, int ends[], int capacity) = 0;

protected:
  ~Tokenizer() = default;
};
