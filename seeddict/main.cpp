// seeddict: prepares a fresh memory for talk.

#include "platform/file_system.h"
#include "platform/process_console.h"
#include "seeddict/seed_dictionary.h"

int main() {
  Console& console = openProcessConsole(KeyInput::line);
  return makeDictionary(posixFileSystem(), console);
}
