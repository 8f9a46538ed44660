#include "platform/whole_file_replacement.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/system_reason.h"

namespace {

// As the kernel counts them (40 links in one path): a loop ends in ELOOP, as open would.
constexpr int kMaxLinks = 40;
// The part of the target's name that a temporary name keeps, so that it stays a name.
constexpr int kNameInTemporary = 200;
constexpr int kTemporaryTries = 100;
// Every folder of a path takes two bytes at least ("a/").
constexpr int kPathCapacityHalf = WholeFileReplacement::kPathCapacity / 2;

// `a` and `b` joined into `out`: false when it does not fit.
bool join(char* out, int capacity, const char* a, const char* b) {
  const int written = std::snprintf(out, static_cast<size_t>(capacity), "%s%s", a, b);
  return written >= 0 && written < capacity;
}

} // namespace

bool folderLiesWithin(FileSystem& fileSystem, int folder, const FileIdentity& ancestor) {
  FileDescription here;
  if (fileSystem.describeOpen(folder, here) != 0) return false;
  int current = -1; // a parent's handle of ours, or -1 while at `folder`
  bool within = false;
  // The root is its own parent; a path holds fewer folders than this.
  for (int depth = 0; depth < kPathCapacityHalf; ++depth) {
    if (sameFile(here.identity, ancestor)) {
      within = true;
      break;
    }
    const int parent =
        fileSystem.open("..", FileOpenMode::folderNames, current >= 0 ? current : folder);
    if (current >= 0) fileSystem.close(current);
    current = parent;
    FileDescription above;
    if (current < 0 || fileSystem.describeOpen(current, above) != 0 ||
        sameFile(above.identity, here.identity)) {
      break;
    }
    here = above;
  }
  if (current >= 0) fileSystem.close(current);
  return within;
}

int WholeFileReplacement::folder() const {
  assert(state_ != State::unfound);
  return folder_;
}

const char* WholeFileReplacement::name() const {
  assert(state_ != State::unfound);
  return name_;
}

bool WholeFileReplacement::exists() const {
  assert(state_ != State::unfound);
  return exists_;
}

const FileIdentity& WholeFileReplacement::identity() const {
  assert(state_ != State::unfound && exists_);
  return target_.identity;
}

int WholeFileReplacement::find(const char* path) {
  forget();
  exists_ = false;
  target_ = FileDescription{};
  reason_ = nullptr;
  char current[kPathCapacity];
  if (!join(current, sizeof current, path, "")) return fail(systemReason(ENAMETOOLONG));
  for (int links = 0;; ++links) {
    char target[kPathCapacity];
    const int length = fileSystem_.readLink(current, target, sizeof target);
    if (length < 0) {
      const int described = fileSystem_.describe(current, target_);
      if (described == FileSystem::kNoSuchName) break; // a new file, or a link that leads to one
      if (described != 0) return fail();
      exists_ = true;
      break;
    }
    if (links == kMaxLinks) return fail(systemReason(ELOOP));
    // A relative link is read from the folder of the link itself.
    char* slash = std::strrchr(current, '/');
    if (target[0] != '/' && slash != nullptr) {
      slash[1] = '\0';
      char joined[kPathCapacity];
      if (!join(joined, sizeof joined, current, target)) return fail(systemReason(ENAMETOOLONG));
      std::memcpy(current, joined, sizeof current);
    } else {
      std::memcpy(current, target, static_cast<size_t>(length) + 1);
    }
  }
  char* slash = std::strrchr(current, '/');
  const char* name = slash == nullptr ? current : slash + 1;
  if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
    return fail(systemReason(EISDIR));
  }
  if (!join(name_, sizeof name_, name, "")) return fail(systemReason(ENAMETOOLONG));
  if (slash == nullptr) {
    std::strcpy(current, ".");
  } else if (slash == current) {
    current[1] = '\0'; // the root folder
  } else {
    *slash = '\0';
  }
  char folder[kPathCapacity];
  if (fileSystem_.realPath(current, folder, sizeof folder) != 0) return fail();
  folder_ = fileSystem_.open(folder, FileOpenMode::folderNames);
  if (folder_ < 0) return fail();
  state_ = State::found;
  return 0;
}

int WholeFileReplacement::begin() {
  assert(state_ == State::found);
  reason_ = nullptr;
  if (exists_ && target_.kind != FileKind::regular) {
    return fail(target_.kind == FileKind::folder ? systemReason(EISDIR) : "not a regular file");
  }
  for (int attempt = 1; attempt <= kTemporaryTries && handle_ < 0; ++attempt) {
    const int written = std::snprintf(temporary_, sizeof temporary_, ".%.*s.%ld-%d.tmp",
                                      kNameInTemporary, name_,
                                      static_cast<long>(::getpid()), attempt);
    if (written < 0 || written >= static_cast<int>(sizeof temporary_)) {
      temporary_[0] = '\0';
      return fail(systemReason(ENAMETOOLONG));
    }
    handle_ = fileSystem_.open(temporary_, FileOpenMode::createNew, folder_);
    if (handle_ >= 0) break;
    temporary_[0] = '\0';
    if (handle_ != FileSystem::kNameTaken) {
      handle_ = -1;
      return fail();
    }
    handle_ = -1;
  }
  if (handle_ < 0) return fail(systemReason(EEXIST));
  state_ = State::writing;
  written_ = 0;
  // The owner first: a change of owner clears the set-id bits that the mode then sets.
  // Only root may give a file away; anyone else keeps a file of their own.
  if (exists_) fileSystem_.setOwner(handle_, target_.owner, target_.group);
  if (fileSystem_.setMode(handle_, exists_ ? target_.mode : 0600) != 0) return fail();
  return 0;
}

int WholeFileReplacement::append(const char* bytes, int count) {
  assert(state_ == State::writing && handle_ >= 0);
  reason_ = nullptr;
  if (count > INT32_MAX - written_) return fail(systemReason(EFBIG));
  if (fileSystem_.writeAt(handle_, bytes, count, written_) != count) return fail();
  written_ += count;
  return 0;
}

int WholeFileReplacement::finish() {
  assert(state_ == State::writing && handle_ >= 0);
  reason_ = nullptr;
  if (fileSystem_.syncToDisk(handle_) != 0) return fail();
  fileSystem_.close(handle_);
  handle_ = -1;
  if (fileSystem_.rename(temporary_, name_, RenameMode::replace, folder_) != 0) return fail();
  temporary_[0] = '\0';
  state_ = State::replaced;
  // The folder opened for reading only now: one that its user may write but not read
  // takes the export, and says that it could not be synced.
  const int folder = fileSystem_.openFolder(".", folder_);
  if (folder < 0) return fail();
  const bool synced = fileSystem_.syncToDisk(folder) == 0;
  fileSystem_.close(folder);
  return synced ? 0 : fail();
}

void WholeFileReplacement::abandon() {
  if (handle_ >= 0) fileSystem_.close(handle_);
  handle_ = -1;
  if (temporary_[0] != '\0') fileSystem_.remove(temporary_, folder_);
  temporary_[0] = '\0';
  if (state_ == State::writing) state_ = State::found;
}

void WholeFileReplacement::forget() {
  abandon();
  if (folder_ >= 0) fileSystem_.close(folder_);
  folder_ = -1;
  state_ = State::unfound;
}

int WholeFileReplacement::fail(const char* reason) {
  reason_ = reason;
  return -1;
}
