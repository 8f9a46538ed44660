#pragma once
// seeddict: writes a fresh BUN.DAT and MATRIX.DAT from the seed tables, asking first
// when both already exist. The pair it replaces is kept in backups/ (learning/pair_backup.h).

class Clock;
class Console;
class FileSystem;
class PairContents;

// The exit status: 0 when the files were written or the user chose to keep the old
// ones; 1 when a file could not be opened or written, the dictionary is in use by
// another process, or the input ended unanswered. `clock` names the backup.
// `warn`, when given, receives each English line for standard error beside the screen
// ("cannot remove backups/NAME: REASON", for a backup that pruning could not remove; after
// a replacement that kept the old pair, "kept the memory it replaced in backups/NAME").
int makeDictionary(FileSystem& fileSystem, Console& console, Clock& clock,
                   void (*warn)(const char* line) = nullptr);

// The seed tables as the records of a fresh pair (learning/pair_replacement.h), for every
// program that makes a fresh memory: seeddict, and kotoba-memory init on a first run.
PairContents& seedPairContents();
