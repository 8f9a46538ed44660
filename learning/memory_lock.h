#pragma once
// One user per memory: talk, seeddict and every tool that writes the learning files take
// an exclusive lock on the memory folder itself before they look at a file in it. The
// folder is never renamed or replaced, so, unlike a lock on BUN.DAT, the lock cannot be
// left behind on a file that a replacement of the pair has renamed away.

class FileSystem;

inline constexpr int kMemoryInUse = -2;

// The folder's handle, holding the lock until it is closed; kMemoryInUse while another
// process holds it (never waits); -1 when the folder cannot be opened.
int lockMemory(FileSystem& fileSystem);
