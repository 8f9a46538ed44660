#pragma once
// backups: the pairs that replacements kept in the memory folder's backups/
// (learning/pair_backup.h), oldest first, newest last; and the line with which import and
// restore say which backup they made.

#include <cstdint>

struct MemoryTool;
struct PairBackup;

// "20261220-193000  410 sentences  299 word entries" for each backup, the counts from the
// sizes of its files (whole records). The exit status.
int listBackups(MemoryTool& tool);

// The whole records of a backup's file (BUN.DAT or MATRIX.DAT); 0 when it holds no such file.
std::int32_t recordsInBackup(MemoryTool& tool, const char* backup, const char* file);

// "kept the memory it replaced in backups/NAME" on standard output, when a backup was made.
void reportKeptBackup(MemoryTool& tool, const PairBackup& backup);
