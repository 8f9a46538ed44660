#pragma once
// Where MeCab will look for its dictionary, found the way MeCab finds it, and checked
// before MeCab opens anything: MeCab itself blocks on a FIFO and names only what it read
// last, so a broken setup is told here in its own words.

// What was found: the configuration and its dictionary folder, NUL-terminated.
struct MecabDictionaryLocation {
  static constexpr int kPathSize = 1024;
  char configuration[kPathSize]; // the mecabrc that names the folder
  char folder[kPathSize];        // the dictionary folder (dicdir)
};

// Looks at ~/.mecabrc, then MECABRC, then `systemConfiguration`, as MeCab does (a
// ~/.mecabrc that is there wins over MECABRC): 0 with `location` filled, or -1 with `why`
// (NUL-terminated within `whySize` bytes) naming what failed: MECABRC when it is set and
// names no file, else the configuration, or the folder and the file of it that is missing
// or no regular file; and `fix` saying what mends it.
int findMecabDictionary(const char* systemConfiguration, MecabDictionaryLocation& location,
                        char* why, int whySize, const char*& fix);
