#include "text/sjis_text.h"

namespace SjisText {

int length(const char* text, int capacity) {
  int n = 0;
  while (n < capacity && text[n] != '\0') ++n;
  return n;
}

int length(const char* text) {
  int n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

int copy(char* destination, int capacity, const char* source) {
  if (capacity <= 0) return 0;
  int n = 0;
  // One byte stays reserved for the NUL: capacity 4 and "abcde" copy "abc" and terminate at index
  // 3.
  while (n < capacity - 1 && source[n] != '\0') {
    destination[n] = source[n];
    ++n;
  }
  destination[n] = '\0';
  return n;
}

void append(char* out, int capacity, int& at, const char* text) {
  for (; *text != '\0' && at < capacity - 1; ++text) out[at++] = *text;
  out[at] = '\0';
}

bool sameBytes(const char* a, const char* b, int count) {
  for (int i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool equals(const char* text, const char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    // The NUL test ends the loop before it reads past a text shorter than count.
    if (text[i] == '\0' || text[i] != bytes[i]) return false;
  }
  return text[count] == '\0';
}

bool equals(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

bool contains(const char* haystack, int haystackLength, const char* needle, int needleLength) {
  // Lengths 5 and 3 try starts 0 to 2; a needle longer than the haystack tries none.
  for (int start = 0; start + needleLength <= haystackLength; ++start) {
    if (sameBytes(haystack + start, needle, needleLength)) return true;
  }
  return false;
}

} // namespace SjisText
