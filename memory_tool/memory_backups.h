#pragma once
// backups: the pairs that replacements kept in the memory folder's backups/
// (learning/pair_backup.h), in the order made, newest last; and the lines with which
// import and restore say which backup they made and which old ones stayed.

struct BackupCheck;
struct MemoryTool;
struct PairBackup;

// "0042-20261220-193000  410 sentences  299 word entries" for each whole backup,
// "0043-20261221-080000  incomplete: no MATRIX.DAT" for any other. The exit status.
int listBackups(MemoryTool& tool);

// What is missing from a backup that is not whole ("no MATRIX.DAT", "BUN.DAT is not a
// regular file", "BUN.DAT is not of whole records").
inline constexpr int kMissingTextCapacity = 48;
void describeMissing(const BackupCheck& check, char (&text)[kMissingTextCapacity]);

// "kept the memory it replaced in backups/NAME" on standard output, when a backup was
// made; "cannot remove backups/NAME: REASON" for each old one that pruning could not remove.
void reportKeptBackup(MemoryTool& tool, const PairBackup& backup);
