#include "talk/line_validation.h"

#include "text/byte_class.h"
#include "text/sjis_character.h"
#include "text/sjis_text.h"

// Everything here works in place on the caller's line: the normalized text never grows
// (a double-byte character becomes its own two bytes or one space, a single byte stays
// one byte), so the write position never passes the read position. Every walk stops at
// the line's NUL; a lead byte just before the NUL has no trail byte and counts alone.

namespace {

constexpr int kRunLimit = 20;
constexpr unsigned char kQuestionMark = 0x3F;
constexpr unsigned char kFullWidthQuestionLead = 0x81;
constexpr unsigned char kFullWidthQuestionTrail = 0x48;

unsigned char byteAt(const char* text, int position) {
  return static_cast<unsigned char>(text[position]);
}

bool isDoubleByteAt(const char* text, int position) {
  return SjisText::characterLength(text, position) == 2;
}

bool inRange(int code, int first, int last) { return code >= first && code <= last; }

// Tested in this order; the first class that fits decides.
CharacterClass classifyDoubleByte(int code) {
  if (code >= 0x889F) return CharacterClass::word; // kanji, and every code above them
  if (inRange(code, 0x8340, 0x8396) && code != 0x837F) return CharacterClass::word;
  if (inRange(code, 0x829F, 0x82F1)) return CharacterClass::word; // hiragana
  if (code == 0x815B || code == 0x815C || code == 0x8160) return CharacterClass::word;
  if (inRange(code, 0x8260, 0x8279) || inRange(code, 0x8281, 0x829A) ||
      inRange(code, 0x824F, 0x8258)) {
    return CharacterClass::kept; // full-width letters and digits
  }
  return CharacterClass::separator;
}

CharacterClass classifySingleByte(char byte) {
  if (ByteClass::isAsciiLetter(byte) || ByteClass::isAsciiDigit(byte)) {
    return CharacterClass::kept;
  }
  return CharacterClass::separator;
}

bool isQuestion(const char* line) {
  const int length = SjisText::length(line);
  if (length >= 1 && byteAt(line, length - 1) == kQuestionMark) return true;
  // Bytes only: the pair need not be one character (ａ followed by H ends in 0x81 0x48).
  return length >= 2 && byteAt(line, length - 2) == kFullWidthQuestionLead &&
         byteAt(line, length - 1) == kFullWidthQuestionTrail;
}

// Removes the byte at `position`, moving the rest of the text and its NUL one left.
void deleteByteAt(char* text, int position) {
  do {
    text[position] = text[position + 1];
    ++position;
  } while (text[position - 1] != '\0');
}

void collapseSpaces(char* text) {
  for (int position = 0; text[position] != '\0'; ++position) {
    if (!ByteClass::isSpace(text[position])) continue;
    while (ByteClass::isSpace(text[position + 1])) deleteByteAt(text, position + 1);
  }
}

// The number of copies of the `size`-byte character at `text` that follow it directly,
// counted up to `wanted`. A byte-wise comparison stops at the NUL, which matches no byte
// of a character.
int countFollowingCopies(const char* text, int size, int wanted) {
  int copies = 0;
  while (copies < wanted) {
    const char* next = text + (copies + 1) * size;
    for (int i = 0; i < size; ++i) {
      if (next[i] != text[i]) return copies;
    }
    ++copies;
  }
  return copies;
}

} // namespace

CharacterClass classifyCharacter(const char* text, int position, int& size) {
  if (isDoubleByteAt(text, position)) {
    size = 2;
    return classifyDoubleByte(byteAt(text, position) * 256 + byteAt(text, position + 1));
  }
  size = 1;
  return classifySingleByte(text[position]);
}

int validateLine(char* line) {
  // Before normalization: it turns both question marks into spaces and drops the last one.
  const bool question = isQuestion(line);
  if (normalizeLine(line) == 0) return kLineNoWordPair;
  if (noTripleRepeat(line) == 0) return kLineTripleRepeat;
  if (noOverlongRun(line) == 0) return kLineOverlongRun;
  return question ? kLineQuestion : kLineStatement;
}

int normalizeLine(char* line) {
  int read = 0;
  int write = 0;
  int run = 0;
  bool hasWordPair = false;
  while (line[read] != '\0') {
    int size;
    const CharacterClass characterClass = classifyCharacter(line, read, size);
    if (characterClass == CharacterClass::separator) {
      line[write++] = ' ';
    } else {
      for (int i = 0; i < size; ++i) line[write++] = line[read + i];
    }
    read += size;
    if (characterClass == CharacterClass::word) {
      if (++run >= 2) hasWordPair = true;
    } else {
      run = 0;
    }
  }
  // The text may have shrunk: clear what is left of the old one.
  for (int i = write; i < read; ++i) line[i] = '\0';

  if (!hasWordPair) {
    line[0] = '\0';
    return 0;
  }
  collapseSpaces(line);
  // After collapsing there is at most one trailing space; a leading one stays.
  const int length = SjisText::length(line);
  if (length > 0 && ByteClass::isSpace(line[length - 1])) line[length - 1] = '\0';
  return 1;
}

int noTripleRepeat(const char* line) {
  int position = 0;
  while (line[position] != '\0') {
    const int size = isDoubleByteAt(line, position) ? 2 : 1;
    if (countFollowingCopies(line + position, size, 2) == 2) return 0;
    position += size;
  }
  return 1;
}

int noOverlongRun(const char* line) {
  int run = 0;
  for (int position = 0; line[position] != '\0'; ++position) {
    run = ByteClass::isSpace(line[position]) ? 0 : run + 1;
    if (run > kRunLimit) return 0;
  }
  return 1;
}
