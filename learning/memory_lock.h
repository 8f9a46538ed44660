#pragma once
// One user per memory: talk, seeddict and every tool that writes the learning files take
// an exclusive lock on the memory folder itself before they look at a file in it. The
// folder is never renamed or replaced, so, unlike a lock on BUN.DAT, the lock cannot be
// left behind on a file that a replacement of the pair has renamed away.
//
// A program that writes the pair works only in a folder of the user's own: where another
// user may add names, BUN.DAT could be a link to a file of the user's that a start-up cut
// or a replacement would overwrite. In a folder of one's own every name is one's own
// choice, links included.

class FileSystem;

inline constexpr int kMemoryInUse = -2;
inline constexpr int kMemoryNotOwn = -3;

// The handle of the locked folder; kMemoryInUse while another process holds it (never
// waits); -1 when the folder cannot be opened.
int lockMemory(FileSystem& fileSystem);

// Why a folder is not the user's own, for the English line "FOLDER: REASON - FIX".
struct ForeignFolder {
  char folder[160];  // the folder's path
  char reason[96];   // who else may write it, or whose it is
  char fix[400];     // what makes a folder usable
};

// lockMemory, and then the folder must be the user's own (FileSystem::checkOwnFolder):
// its handle, holding the lock; kMemoryInUse; -1; or kMemoryNotOwn with `refusal`
// filled and nothing held.
int lockOwnMemory(FileSystem& fileSystem, ForeignFolder& refusal);
