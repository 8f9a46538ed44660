#pragma once
// A file outside the memory replaced whole, as an export replaces the file it is given.
//
//   1. find     the path's links are followed to the file they lead to (the target), which
//               need not exist yet; its real folder, its name there, its identity and mode
//   2. begin    a temporary file ".NAME.PID-N.tmp" is created beside the target
//               (O_CREAT|O_EXCL, mode 0600; an existing target's owner and mode are given
//               to it)
//   3. append   the new bytes go to the temporary file only
//   4. finish   the temporary file is synced, renamed over the target, and the folder is
//               synced so that the rename is on disk
//   abandon     after any failure before the rename: the temporary file is removed
//
// Until the rename the target holds what it held; after it, the new bytes. A link that led
// to the target still does (the rename replaces the file it leads to, not the link); a
// hard link of the old file elsewhere keeps the old bytes. A process killed between 2 and
// 4 leaves its temporary file, hidden and named as one, never the target cut short.

#include <cstdint>

// Which file a name stands for: what two names of one file have in common.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The file `path` names, links followed: true with its identity; false when it names none.
bool identifyFile(const char* path, FileIdentity& identity);
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// Whether the folder `realFolder` (a path without links) is the folder `ancestor` or lies
// anywhere within it.
bool folderLiesWithin(const char* realFolder, const FileIdentity& ancestor);

class WholeFileReplacement {
public:
  static constexpr int kPathCapacity = 4096;
  static constexpr int kNameCapacity = 256;

  WholeFileReplacement() = default;
  WholeFileReplacement(const WholeFileReplacement&) = delete;
  WholeFileReplacement& operator=(const WholeFileReplacement&) = delete;
  ~WholeFileReplacement() { abandon(); }

  // 1. Where `path` leads. 0; -1 with failure() when a link cannot be followed or the
  // folder cannot be found. A target that is no regular file is found, and refused by
  // begin.
  int find(const char* path);
  const char* folder() const { return folder_; } // real, without links
  const char* name() const { return name_; }     // the target's name in it
  bool exists() const { return exists_; }
  const FileIdentity& identity() const { return identity_; } // when it exists

  // 2, 3, 4: each 0, or -1 with failure(). A failure of begin or append leaves the
  // temporary file for abandon.
  int begin();
  int append(const char* bytes, int count);
  int finish();
  // Closes and removes the temporary file, if there is one; the target is untouched.
  void abandon();

  // The system's reason for the last failure, in English whatever the locale.
  const char* failure() const { return failure_; }
  // True when the last failure came after the rename: the target holds the new bytes, but
  // its folder could not be synced.
  bool renamed() const { return renamed_; }

private:
  int fail();

  char folder_[kPathCapacity] = {};
  char name_[kNameCapacity] = {};
  char temporary_[kPathCapacity] = {}; // "" while there is none
  bool exists_ = false;
  int kindError_ = 0; // EISDIR for a folder, -1 for another file that is no regular one
  FileIdentity identity_;
  unsigned mode_ = 0600;  // the target's permission bits, for the temporary file
  long owner_ = -1;       // the target's owner and group, -1 for a new target
  long group_ = -1;
  int handle_ = -1;
  bool renamed_ = false;
  char failure_[96] = {};
};
