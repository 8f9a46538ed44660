#pragma once
// restore NAME: a backup of backups/ (learning/pair_backup.h) put back in place of the
// pair, as import puts an export: under the memory lock, through the same replacement
// (temporary files, marker, renames), so the pair it replaces is kept as a backup too and
// a restore can be undone by another.

struct MemoryTool;

// The exit status: kStatusInUse while a talk or seeddict holds the memory, kStatusError
// for a NAME that is no backup or a replacement that failed.
int restoreMemory(MemoryTool& tool, const char* name);
