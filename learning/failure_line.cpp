#include "learning/failure_line.h"

#include <cstdio>

#include "platform/console.h"

void writeFailureLine(Console& console, const char* file, const char* reason, const char* fix) {
  char line[512];
  const int length = std::snprintf(line, sizeof line, "%s: %s - %s\n", file,
                                   reason[0] != '\0' ? reason : "unknown error", fix);
  if (length > 0) console.writeText(line);
}
