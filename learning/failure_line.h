#pragma once
// The English line that follows a message of talk or seeddict: which file, why, and
// what to do, for a user who does not read Japanese or is in the wrong folder.

class Console;

// Puts "FILE: REASON - FIX" into `out`, cut to capacity - 1 bytes and terminated: the
// byte count. kotoba-memory writes its lines of this form through it too.
int formatFailureLine(char* out, int capacity, const char* file, const char* reason,
                      const char* fix);

// Writes "FILE: REASON - FIX" and a line feed, for example
//   BUN.DAT: No such file or directory - run seeddict in this folder to make a fresh memory
void writeFailureLine(Console& console, const char* file, const char* reason, const char* fix);
