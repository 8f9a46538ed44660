#include "learning/failure_line.h"

#include <cstdio>

#include "platform/console.h"

void writeFailureLine(Console& console, const char* file, const char* reason, const char* fix) {
  char line[512];
  const int length = std::snprintf(line, sizeof line, "%s: %s - %s\n", file,
                                   reason[0] != '\0' ? reason : "unknown error", fix);
  if (length <= 0) return;
  // A long folder's path may not fit; the line still ends.
  if (length >= static_cast<int>(sizeof line)) line[sizeof line - 2] = '\n';
  console.writeText(line);
}
