#pragma once
// A stand-in for talk --segment in the tests that run whole conversations, where MeCab is
// not: the token ends are drawn from the line's own bytes, on its characters, and the known
// words come from findKnownWords, as talk's segmenter asks for them; so the turn that
// follows answers from the pass that segmentation made.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "learning/learning_files.h"
#include "learning/word_index.h"
#include "talk/line_editor.h"
#include "text/byte_class.h"

// For a line typed without a space: every stretch of 3 to 21 bytes on its characters is
// asked for, the known ones are taken whole (the longest first, then the leftmost, none
// overlapping another), and between them a space goes at each character boundary the
// draw picks, never past kLineLimit bytes.
class DrawnSegmenter final : public TypedLineFilter {
public:
  explicit DrawnSegmenter(LearningFiles& files) : files_(files) {}

  int filterLine(char* buffer, int count) override {
    if (std::memchr(buffer, ' ', static_cast<std::size_t>(count)) != nullptr) return count;
    std::vector<int> boundaries{0};
    for (int at = 0; at < count;) {
      at += at + 1 < count && ByteClass::isSjisLead(buffer[at]) &&
                    ByteClass::isSjisTrail(buffer[at + 1])
                ? 2
                : 1;
      boundaries.push_back(at);
    }
    std::vector<TextSpan> spans;
    for (std::size_t first = 0; first < boundaries.size(); ++first) {
      for (std::size_t last = first + 1; last < boundaries.size(); ++last) {
        const int length = boundaries[last] - boundaries[first];
        if (length > kMaxWordLength) break;
        if (length >= 3) {
          spans.push_back({static_cast<std::uint8_t>(boundaries[first]),
                           static_cast<std::uint8_t>(length)});
        }
      }
    }
    std::vector<std::uint8_t> known(spans.size() + 1);
    if (!spans.empty() && findKnownWords(files_, buffer, spans.data(), static_cast<int>(spans.size()),
                                         known.data()) < 0) {
      return count;
    }
    // 1: a space goes here; 2: inside a known word taken, none may.
    std::vector<int> place(static_cast<std::size_t>(count) + 1);
    unsigned draw = 7;
    for (int at = 0; at < count; ++at) draw = draw * 31 + static_cast<unsigned char>(buffer[at]);
    for (const int at : boundaries) {
      draw = draw * 1103515245u + 12345u;
      place[static_cast<std::size_t>(at)] = (draw >> 16) % 3 != 0 ? 1 : 0;
    }
    for (;;) {
      int best = -1;
      for (std::size_t i = 0; i < spans.size(); ++i) {
        if (known[i] == 0) continue;
        if (best < 0 || spans[i].length > spans[static_cast<std::size_t>(best)].length) {
          best = static_cast<int>(i);
        }
      }
      if (best < 0) break;
      const TextSpan span = spans[static_cast<std::size_t>(best)];
      known[static_cast<std::size_t>(best)] = 0;
      bool free = true;
      for (int at = span.start; at <= span.start + span.length; ++at) {
        free = free && place[static_cast<std::size_t>(at)] != 2;
      }
      if (!free) continue;
      for (int at = span.start + 1; at < span.start + span.length; ++at) place[static_cast<std::size_t>(at)] = 2;
      place[span.start] = place[static_cast<std::size_t>(span.start + span.length)] = 1;
    }
    std::string line;
    for (int at = 0; at < count; ++at) {
      if (at > 0 && place[static_cast<std::size_t>(at)] == 1 &&
          static_cast<int>(line.size()) + (count - at) < kLineLimit) {
        line += ' ';
      }
      line += buffer[at];
    }
    line.copy(buffer, line.size());
    buffer[line.size()] = '\0';
    return static_cast<int>(line.size());
  }

private:
  LearningFiles& files_;
};
