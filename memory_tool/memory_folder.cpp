/*
 * Builds the path in the caller's buffer from the first source that is set: the option and the
 * memory variable are copied as they stand, the other two get a tail, so a home of /home/u gives
 * /home/u/.local/share/kotoba.
 */
#include "memory_tool/memory_folder.h"

namespace {

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// Appends `text` at out[length]; the new length, or -1 when it does not fit.
int append(char* out, int capacity, int length, const char* text) {
  // Passes an earlier failure on, so that chained calls need only the last result checked.
  if (length < 0) return -1;
  while (*text != '\0') {
    // Keeps a byte for the NUL: a capacity of 4 takes "abc" and refuses a fourth character.
    if (length + 1 >= capacity) return -1;
    out[length++] = *text++;
  }
  out[length] = '\0';
  return length;
}

} // namespace

int chooseMemoryFolder(const char* option, const char* memoryVariable, const char* dataHome,
                       const char* home, char* out, int capacity) {
  if (capacity < 1) return -1;
  out[0] = '\0';
  if (isSet(option)) return append(out, capacity, 0, option);
  if (isSet(memoryVariable)) return append(out, capacity, 0, memoryVariable);
  int length = 0;
  if (isSet(dataHome) && dataHome[0] == '/') {
    length = append(out, capacity, 0, dataHome);
  } else if (isSet(home)) {
    length = append(out, capacity, append(out, capacity, 0, home), "/.local/share");
  } else {
    return -1;
  }
  return append(out, capacity, length, "/kotoba");
}
