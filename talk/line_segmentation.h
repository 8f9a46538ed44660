#pragma once
// Word segmentation (talk --segment): a line typed without a space is split into words
// before it is validated, as if the user had typed the spaces. A morphological analyser
// (platform/tokenizer.h) says where its tokens end; the rules here place the spaces, on
// the line's own Shift-JIS bytes:
//  1. A line that holds a space, ASCII or full-width, is the user's own segmentation and
//     stays as typed; so does a line the analyser cannot take whole.
//  2. A space goes only between two tokens made of word characters (those that the
//     validation keeps: kana, kanji, the marks, letters and digits).
//  3. A word she knows (one with an entry in MATRIX.DAT) stays whole when both its ends
//     are token ends: the longest such word first, then the leftmost, each taking tokens
//     that no word taken before holds. All of them are looked up in one pass of the index.
//  4. The line never grows past kLineLimit bytes: the last spaces are left out.

#include <cstdint>

#include "learning/word_index.h"
#include "talk/line_editor.h"

struct LearningFiles;
class Tokenizer;

// A token ends at least one byte after the previous one.
inline constexpr int kMostTokens = kLineLimit;

// Which pieces of the line are words she knows: known[i] = 1 or 0 for each of the
// `count` spans; 0, or -1 when that cannot be told (the line then stays as typed).
class KnownWords {
public:
  virtual int lookUp(const char* line, const TextSpan spans[], int count, std::uint8_t known[]) = 0;

protected:
  ~KnownWords() = default;
};

// Whether the `count` bytes of `line` hold an ASCII space or a full-width one.
bool holdsSpace(const char* line, int count);

// Rules 2 to 4 on the `count` bytes of `line` (a buffer of kLineLimit + 1 bytes at least),
// with the token ends as Tokenizer::tokenEnds gives them. The new byte count; the text ends
// with a NUL there.
int placeSpaces(char* line, int count, const int ends[], int endCount, KnownWords& knownWords);

// The segmentation of talk --segment: MeCab's tokens and her memory's words.
class LineSegmenter final : public TypedLineFilter {
public:
  LineSegmenter(Tokenizer& tokenizer, LearningFiles& files) : tokenizer_(tokenizer), files_(files) {}
  // Rules 1 to 4 on a line just typed: its new byte count.
  int filterLine(char* buffer, int count) override;

private:
  Tokenizer& tokenizer_;
  LearningFiles& files_;
};
