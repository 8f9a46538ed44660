#pragma once
// A file outside the memory replaced whole, as an export replaces the file it is given,
// through the file system (file_system.h) like every other file.
//
//   1. find     the path's links are followed to the file they lead to (the target), which
//               need not exist yet; its real folder, opened as the handle that every
//               later name is read from, its name there, its identity and mode
//   2. begin    a temporary file ".NAME.PID-N.tmp" is created beside the target
//               (createNew, mode 0600; an existing target's owner and mode are given to it)
//   3. append   the new bytes go to the temporary file only
//   4. finish   the temporary file is synced, renamed over the target, and the folder is
//               synced so that the rename is on disk
//   abandon     after any failure before the rename: the temporary file is removed
//
// Until the rename the target holds what it held; after it, the new bytes. A link that led
// to the target still does (the rename replaces the file it leads to, not the link); a
// hard link of the old file elsewhere keeps the old bytes. A process killed between 2 and
// 4 leaves its temporary file, hidden and named as one, never the target cut short.
//
// The steps go in order, and each asserts the state it needs (State below): find from any
// state; begin only once found; append and finish only while writing; abandon from any.

#include <cstdint>

#include "platform/file_system.h"

// Whether the folder open as `folder` is the folder `ancestor` or lies anywhere within it
// (its parents read through "..", which no link can stand for).
bool folderLiesWithin(FileSystem& fileSystem, int folder, const FileIdentity& ancestor);

class WholeFileReplacement {
public:
  static constexpr int kPathCapacity = 4096;
  static constexpr int kNameCapacity = 256;

  enum class State {
    unfound,  // nothing found yet, or find failed
    found,    // the target is known; no temporary file
    writing,  // the temporary file exists (begin made it), the target is untouched
    replaced, // the rename is done: the target holds the new bytes
  };

  explicit WholeFileReplacement(FileSystem& fileSystem) : fileSystem_(fileSystem) {}
  WholeFileReplacement(const WholeFileReplacement&) = delete;
  WholeFileReplacement& operator=(const WholeFileReplacement&) = delete;
  ~WholeFileReplacement() { forget(); }

  // 1. Where `path` leads. 0; -1 with failure() when a link cannot be followed or the
  // folder cannot be found or opened. A target that is no regular file is found, and
  // refused by begin.
  int find(const char* path);
  // Once found:
  int folder() const;         // the target's folder's handle
  const char* name() const;   // the target's name in it
  bool exists() const;
  const FileIdentity& identity() const; // when it exists

  // 2, 3, 4: each 0, or -1 with failure(). A failure of begin or append, or of finish
  // before its rename, leaves the temporary file for abandon.
  int begin();
  int append(const char* bytes, int count);
  int finish();
  // Closes and removes the temporary file, if there is one; the target is untouched.
  void abandon();

  // The reason for the last failure, in English whatever the locale (the file system's,
  // or this replacement's own); valid until the next step or abandon.
  const char* failure() const { return reason_ != nullptr ? reason_ : fileSystem_.lastFailure(); }
  // True when the last failure came after the rename: the target holds the new bytes, but
  // its folder could not be synced.
  bool renamed() const { return state_ == State::replaced; }

private:
  int fail(const char* reason = nullptr);
  // abandon, and the folder's handle closed: back to unfound.
  void forget();

  FileSystem& fileSystem_;       // every call goes through it
  State state_ = State::unfound; // the step reached, asserted at each entry
  int folder_ = -1;                    // the target's folder's handle, once found
  char name_[kNameCapacity] = {};      // the target's name in folder_
  char temporary_[kNameCapacity] = {}; // its name in folder_ while it exists, "" otherwise
  FileDescription target_;             // the target, when exists_
  bool exists_ = false;                // whether the target is there already
  int handle_ = -1;                    // the temporary file's, while open
  const char* reason_ = nullptr;       // a failure of ours, or nullptr: the file system's
  std::int32_t written_ = 0;           // its length so far: where append goes on
};
