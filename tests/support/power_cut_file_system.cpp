/*
 * Models what a disk may hold after the power fails at any moment. Names lead to numbered files,
 * and each file keeps its present bytes, its last synced bytes and the changes made since.
 * Ordinary calls act on the present state, and syncToDisk carries it over to the synced one, for a
 * file's bytes and for the names separately. afterPowerCut builds a possible outcome from the
 * synced state and a random choice of the pending changes. Changes end by calling the afterChange
 * hook, where a test can cut the power.
 */
#include "tests/support/power_cut_file_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tests/support/folder_paths.h"

// The given files count as fully on disk: bytes and names are synced and nothing is pending. The
// hook is not called for them.
PowerCutFileSystem::PowerCutFileSystem(const Files& onDisk) {
  for (const auto& [name, bytes] : onDisk) {
    const int file = newFile();
    files_[static_cast<std::size_t>(file)].synced = bytes;
    files_[static_cast<std::size_t>(file)].now = bytes;
    names_[name] = file;
  }
  syncedNames_ = names_;
}

PowerCutFileSystem::Files PowerCutFileSystem::current() const {
  Files result;
  for (const auto& [name, file] : names_) result[name] = files_[static_cast<std::size_t>(file)].now;
  return result;
}

// Starts from the synced names, so a new file is missing until a folder sync, even if its own
// bytes were synced. Nothing is modified, so it can be called repeatedly for different outcomes of
// the same moment.
PowerCutFileSystem::Files PowerCutFileSystem::afterPowerCut(std::mt19937& random) const {
  Files result;
  for (const auto& [name, file] : syncedNames_) {
    const File& f = files_[static_cast<std::size_t>(file)];
    std::string bytes = f.synced;
    for (const Change& change : f.unsynced) {
      // Each change survives or is lost on its own, in the order made, so three pending changes
      // have 8 possible outcomes. A later one can survive without an earlier one: of two 4-byte
      // appends to an empty file, keeping only the second gives 4 zeros and then its bytes.
      if (random() % 2 == 0) apply(bytes, change);
    }
    result[name] = bytes;
  }
  return result;
}

// Used both for the present bytes and for replaying changes after a cut, so the two cannot differ
// in meaning. For a length change, `offset` holds the new length.
void PowerCutFileSystem::apply(std::string& bytes, const Change& change) {
  const auto at = static_cast<std::size_t>(change.offset);
  if (change.setsLength) {
    bytes.resize(at, '\0');
    return;
  }
  // Must come before replace, which throws when the position lies past the end.
  if (bytes.size() < at + change.bytes.size()) bytes.resize(at + change.bytes.size(), '\0');
  bytes.replace(at, change.bytes.size(), change.bytes);
}

// A file's number is its index and is never freed, so open handles and syncedNames_ can still
// reach a file whose present name is gone. Adding one may move the others, so no reference into
// files_ may be held across this call.
int PowerCutFileSystem::newFile() {
  files_.push_back({});
  return static_cast<int>(files_.size()) - 1;
}

void PowerCutFileSystem::change(int file, const Change& change) {
  File& f = files_[static_cast<std::size_t>(file)];
  apply(f.now, change);
  f.unsynced.push_back(change);
  // Comes last so that a hook that cuts the power here finds the change both made and pending.
  changed();
}

void PowerCutFileSystem::changed() const {
  if (afterChange) afterChange();
}

PowerCutFileSystem::Handle* PowerCutFileSystem::find(int handle) {
  if (handle < 0 || handle >= static_cast<int>(handles_.size())) return nullptr;
  Handle& h = handles_[static_cast<std::size_t>(handle)];
  return h.open ? &h : nullptr;
}

// Only a folder's handle, marked by a negative file number, can serve as the base; a file's handle
// gives "?" like a closed one.
std::string PowerCutFileSystem::pathAt(int at, const char* name) {
  if (at == kMemoryFolder || name[0] == '/') return name;
  const Handle* folder = find(at);
  const std::string base = folder != nullptr && folder->file < 0 ? folder->folder : "?";
  if (name[0] == '\0' || std::strcmp(name, ".") == 0) return base;
  return base == "." ? std::string(name) : base + "/" + name;
}

int PowerCutFileSystem::openAt(int at, const char* given, FileOpenMode mode) {
  const std::string name = pathAt(at, given);
  if (mode == FileOpenMode::folder || mode == FileOpenMode::folderNames) {
    if (name != "." && folders_.count(name) == 0) return -1;
    handles_.push_back({-1, name});
    return static_cast<int>(handles_.size()) - 1;
  }
  const auto found = names_.find(name);
  int file = found == names_.end() ? -1 : found->second;
  switch (mode) {
  // The two folder modes have already returned above; they are listed so that the switch names
  // them too.
  case FileOpenMode::folder:
  case FileOpenMode::folderNames:
  case FileOpenMode::readOnly:
  case FileOpenMode::readOnlyNoFollow:
  case FileOpenMode::readWrite:
    if (file < 0) return -1;
    break;
  case FileOpenMode::createNew:
    if (file >= 0) return -1;
    [[fallthrough]];
  case FileOpenMode::createReadWrite:
    if (file < 0) {
      file = newFile();
      // Only the present names learn of the file. It outlasts a power cut once a folder sync has
      // copied them.
      names_[name] = file;
      changed();
    } else {
      // Emptying is a pending change like any other: until the file is synced, a cut can bring the
      // old bytes back.
      change(file, {0, {}, true});
    }
    break;
  }
  handles_.push_back({file, {}});
  return static_cast<int>(handles_.size()) - 1;
}

int PowerCutFileSystem::readAt(int handle, void* buffer, int count, std::int32_t offset) {
  Handle* h = find(handle);
  if (h == nullptr || h->file < 0 || count < 0 || offset < 0) return -1;
  const std::string& bytes = files_[static_cast<std::size_t>(h->file)].now;
  const long available = std::max(0L, static_cast<long>(bytes.size()) - offset);
  const int n = static_cast<int>(std::min<long>(available, count));
  if (n > 0) std::memcpy(buffer, bytes.data() + offset, static_cast<std::size_t>(n));
  return n;
}

int PowerCutFileSystem::writeAt(int handle, const void* buffer, int count, std::int32_t offset) {
  Handle* h = find(handle);
  if (h == nullptr || h->file < 0 || count < 0 || offset < 0) return -1;
  // The bytes are copied, so the caller may reuse its buffer. One call is one change, which a cut
  // keeps or loses as a whole.
  change(h->file, {offset, std::string(static_cast<const char*>(buffer), static_cast<std::size_t>(count)), false});
  return count;
}

std::int32_t PowerCutFileSystem::size(int handle) {
  Handle* h = find(handle);
  if (h == nullptr || h->file < 0) return -1;
  return static_cast<std::int32_t>(files_[static_cast<std::size_t>(h->file)].now.size());
}

int PowerCutFileSystem::setLength(int handle, std::int32_t length) {
  Handle* h = find(handle);
  if (h == nullptr || h->file < 0 || length < 0) return -1;
  // Recorded as a change of its own, so a cut can keep the new length and lose a write made before
  // it, or the reverse.
  change(h->file, {length, {}, true});
  return 0;
}

void PowerCutFileSystem::close(int handle) {
  Handle* h = find(handle);
  if (h != nullptr) h->open = false;
}

int PowerCutFileSystem::lockExclusive(int handle) { return find(handle) == nullptr ? -1 : 0; }

// A new file needs two syncs to survive: its own for the bytes and a folder's for the name.
// Syncing one folder makes the names of every folder durable. With an ignore flag set the call
// still reports success, but the synced state stays behind.
int PowerCutFileSystem::syncToDisk(int handle) {
  Handle* h = find(handle);
  if (h == nullptr) return -1;
  if (h->file < 0) {
    if (!folderSyncsIgnored) syncedNames_ = names_;
  } else if (!fileSyncsIgnored) {
    File& f = files_[static_cast<std::size_t>(h->file)];
    f.synced = f.now;
    f.unsynced.clear();
  }
  changed();
  return 0;
}

int PowerCutFileSystem::renameAt(int at, const char* fromName, const char* toName, RenameMode mode) {
  const std::string source = pathAt(at, fromName);
  const std::string target = pathAt(at, toName);
  if (folders_.count(source) != 0) {
    if (exists(target.c_str())) return -1;
    const auto moved = [&](const std::string& path) { return target + path.substr(source.size()); };
    std::map<std::string, int> renamed;
    // File numbers stay the same, so handles to the files inside keep working without an update.
    // The synced names still show the old paths until a folder sync.
    for (const auto& [path, file] : names_) renamed[isBelow(path, source) ? moved(path) : path] = file;
    names_ = renamed;
    std::set<std::string> renamedFolders;
    for (const std::string& path : folders_) {
      renamedFolders.insert(path == source || isBelow(path, source) ? moved(path) : path);
    }
    folders_ = renamedFolders;
    changed();
    return 0;
  }
  const auto found = names_.find(source);
  if (found == names_.end() || (mode == RenameMode::keepExisting && exists(target.c_str()))) {
    return -1;
  }
  const int file = found->second;
  // A file replaced at the target loses only its present name. Until the next folder sync, a cut
  // gives back both the old source and the old target.
  names_.erase(found);
  names_[target] = file;
  changed();
  return 0;
}

int PowerCutFileSystem::removeAt(int at, const char* given, FileKind kind) {
  const std::string name = pathAt(at, given);
  if (kind == FileKind::folder) {
    if (folders_.count(name) == 0) return -1;
    for (const auto& [path, file] : names_) {
      if (isBelow(path, name)) return -1;
    }
    for (const std::string& path : folders_) {
      if (isBelow(path, name)) return -1;
    }
    folders_.erase(name);
  } else if (names_.erase(name) == 0) {
    return -1;
  }
  changed();
  return 0;
}

int PowerCutFileSystem::currentFolder(char* out, int capacity) {
  return std::snprintf(out, static_cast<std::size_t>(capacity), "%s", ".");
}

int PowerCutFileSystem::makeFolderAt(int at, const char* given) {
  const std::string name = pathAt(at, given);
  if (exists(name.c_str())) return kNameTaken;
  folders_.insert(name);
  changed();
  return 0;
}

int PowerCutFileSystem::linkAt(int at, const char* fromName, const char* toName) {
  const std::string to = pathAt(at, toName);
  const auto found = names_.find(pathAt(at, fromName));
  if (found == names_.end() || exists(to.c_str())) return -1;
  // Both names lead to the same file number, so a write through one is seen through the other and
  // a single file sync covers both.
  names_[to] = found->second;
  changed();
  return 0;
}

int PowerCutFileSystem::listFolderAt(int at, const char* given, FolderNames& names) {
  const std::string name = pathAt(at, given);
  if (name != "." && folders_.count(name) == 0) return -1;
  // Skips the folder's path and its slash, 8 characters for "backups"; paths directly in "." are
  // passed on unchanged.
  const std::size_t prefix = name == "." ? 0 : name.size() + 1;
  std::vector<std::string> inside;
  for (const auto& [path, file] : names_) {
    if (parentOf(path) == name) inside.push_back(path.substr(prefix));
  }
  for (const std::string& path : folders_) {
    if (parentOf(path) == name) inside.push_back(path.substr(prefix));
  }
  for (const std::string& entry : inside) names.take(entry.c_str());
  return 0;
}

int PowerCutFileSystem::describeAt(int at, const char* given, FileDescription& description) {
  description = FileDescription{};
  if (given[0] == '\0') {
    const Handle* h = find(at);
    if (h == nullptr) return -1;
    description.kind = h->file < 0 ? FileKind::folder : FileKind::regular;
    // One is added because file numbers start at 0, the value given here for a folder's handle.
    // The identity follows the file through renames and is the same under linked names.
    description.identity.inode = h->file < 0 ? 0 : static_cast<std::uint64_t>(h->file) + 1;
    return 0;
  }
  const std::string name = pathAt(at, given);
  if (name == "." || folders_.count(name) != 0) {
    description.kind = FileKind::folder;
  } else if (names_.count(name) != 0) {
    description.kind = FileKind::regular;
    description.identity.inode = static_cast<std::uint64_t>(names_.at(name)) + 1;
  } else {
    return kNoSuchName;
  }
  return 0;
}
