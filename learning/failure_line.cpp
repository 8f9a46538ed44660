/*
 * Joins file, reason and fix into one line, for a caller's buffer or straight to the console.
 */
#include "learning/failure_line.h"

#include "platform/console.h"
#include "text/sjis_text.h"

int formatFailureLine(char* out, int capacity, const char* file, const char* reason,
                      const char* fix) {
  // The appends share this position, so it ends as the byte count.
  int at = 0;
  out[0] = '\0';
  SjisText::append(out, capacity, at, file);
  SjisText::append(out, capacity, at, ": ");
  SjisText::append(out, capacity, at, reason);
  SjisText::append(out, capacity, at, " - ");
  SjisText::append(out, capacity, at, fix);
  return at;
}

void writeFailureLine(Console& console, const char* file, const char* reason, const char* fix) {
  char line[512];
  // A long folder's path may not fit; the line still ends.
  const int length = formatFailureLine(line, sizeof line - 1, file,
                                       reason[0] != '\0' ? reason : "unknown error", fix);
  // Given 511 of the 512 bytes, the text ends by index 510, leaving room for both bytes.
  line[length] = '\n';
  line[length + 1] = '\0';
  console.writeText(line);
}
