/*
 * Keeps a whole folder tree as maps from paths to bytes, so that tests can arrange and inspect it
 * directly. Calls that take a name turn it into a path with pathAt, and calls on a handle look it
 * up with find. Where an operation can have a planned fault, it is counted by fault before the
 * operation does its work. A handle holds a path and not the bytes, so a rename must update files,
 * inodes_ and the open handles together. Refusals that go through fail leave their reason for
 * lastFailure.
 */
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "tests/support/folder_paths.h"

// Restarts the numbering along with the plan: after "fsync:1:eio" the next counted sync is call 1
// again, however many came before. A disk that an earlier plan filled has room again. Files, open
// handles and the public counters such as writeCount stay as they are.
void MemoryFileSystem::planFaults(const char* plan) {
  faultCount_ = parseFaultPlan(plan, faults_, static_cast<int>(sizeof faults_ / sizeof faults_[0]));
  for (unsigned long& count : calls_) count = 0;
  diskFull_ = false;
}

// The count goes up before the lookup, so the first call is number 1. An operation must come here
// once per call, since a second visit would shift the numbers of the calls after it. A planned
// delay is counted but otherwise ignored.
int MemoryFileSystem::fault(FaultOperation operation) {
  const int mode = plannedFaultMode(faults_, faultCount_, operation, ++calls_[operation]);
  return mode == kFaultDelay ? kFaultNone : mode; // nothing here waits
}

// The kill modes also end as an input/output error here; the test process goes on.
int MemoryFileSystem::failAs(int mode) {
  return fail(mode == kFaultEnospc || mode == kFaultShort ? "No space left on device"
                                                          : "Input/output error");
}

// With `at` open on "backups", "a" becomes "backups/a"; with `at` open on "." it stays "a". An
// empty name means the folder itself. A handle that is not open gives the base "?", so the lookup
// fails later as for a missing name rather than here.
std::string MemoryFileSystem::pathAt(int at, const char* name) {
  if (at == kMemoryFolder || name[0] == '/') return name;
  const Handle* folder = find(at);
  const std::string base = folder != nullptr ? folder->name : "?";
  if (name[0] == '\0' || std::strcmp(name, ".") == 0) return base;
  if (std::strcmp(name, "..") == 0) return parentOf(base);
  return base == "." ? std::string(name) : base + "/" + name;
}

// Numbers start at 1 and are not handed out twice. Files that a test puts straight into the map
// get theirs at the first question.
std::uint64_t MemoryFileSystem::inodeOf(const std::string& path) {
  const auto found = inodes_.find(path);
  if (found != inodes_.end()) return found->second;
  return inodes_[path] = nextInode_++;
}

// The handle is the index of its slot. Slots are not reused, so a number kept after close stays
// invalid instead of reaching a file opened later.
int MemoryFileSystem::newHandle(const Handle& handle) {
  handles_.push_back(handle);
  handles_.back().open = true;
  return static_cast<int>(handles_.size()) - 1;
}

// The order of the checks decides what the plan counts: links, folders and odd names are settled
// before fault, so opening a folder or being refused a FIFO uses up no "open" number. An ordinary
// file that turns out to be missing does use one.
int MemoryFileSystem::openAt(int at, const char* given, FileOpenMode mode) {
  std::string path = pathAt(at, given);
  // As open(2): a link is followed, but by a no-follow open, which takes it for no file,
  // and by an exclusive creation, which finds the name taken (below).
  if (symbolicLinks.count(path) != 0 && mode != FileOpenMode::createNew) {
    if (mode == FileOpenMode::readOnlyNoFollow) {
      fail("not a regular file");
      return kNotRegularFile;
    }
    // A chain of 40 links still resolves, and the 41st link fails, which also ends a cycle. The
    // target is taken as a complete path, not as one relative to the link's folder.
    for (int links = 0; symbolicLinks.count(path) != 0; ++links) {
      if (links == 40) return fail("Too many levels of symbolic links");
      path = symbolicLinks[path];
    }
  }
  // Points into `path`, which must not change from here on.
  const char* name = path.c_str();
  if (mode == FileOpenMode::folder || mode == FileOpenMode::folderNames) {
    if (path != "." && folders.count(path) == 0) return fail("No such file or directory");
    Handle handle;
    handle.name = path;
    handle.folder = true;
    return newHandle(handle);
  }
  if (std::find(oddNames.begin(), oddNames.end(), name) != oddNames.end()) {
    fail("not a regular file");
    return kNotRegularFile;
  }
  const int planned = fault(kFaultOpen);
  if (planned != kFaultNone) return failAs(planned);
  if (folders.count(name) != 0) return fail("Is a directory");
  const bool present = files.count(name) != 0;
  const bool readOnly =
      std::find(readOnlyNames.begin(), readOnlyNames.end(), name) != readOnlyNames.end();
  const bool reading = mode == FileOpenMode::readOnly || mode == FileOpenMode::readOnlyNoFollow;
  if (reading || mode == FileOpenMode::readWrite) {
    if (!present) return fail("No such file or directory");
  }
  // Applies to creation too: a name in readOnlyNames cannot be created, even when no such file is
  // present.
  if (!reading && readOnly) return fail("Permission denied");
  // The link test is needed because an exclusive creation skipped the following of links above; a
  // link that points to nothing takes the name as well.
  if (mode == FileOpenMode::createNew && (present || symbolicLinks.count(name) != 0)) {
    fail("File exists");
    return kNameTaken;
  }
  // The lookup adds a missing file and clear empties a present one. For createNew the file is
  // known to be absent at this point.
  if (mode == FileOpenMode::createReadWrite || mode == FileOpenMode::createNew) files[name].clear();
  Handle handle;
  handle.name = name;
  handle.writable = !reading;
  handle.inode = inodeOf(name);
  return newHandle(handle);
}

// Gives nullptr for a negative, unknown or closed handle. The pointer leads into handles_, so it
// must not be kept across newHandle, which may move the slots.
MemoryFileSystem::Handle* MemoryFileSystem::find(int handle) {
  if (handle < 0 || handle >= static_cast<int>(handles_.size())) return nullptr;
  Handle& h = handles_[static_cast<std::size_t>(handle)];
  return h.open ? &h : nullptr;
}

// One read (source == nullptr) or write at `offset`, as the plan has it.
int MemoryFileSystem::transfer(int handle, void* buffer, const void* source, int count,
                               std::int32_t offset) {
  Handle* h = find(handle);
  const bool writing = source != nullptr;
  // Refused before anything is counted, so a bad handle or a negative offset does not shift the
  // plan's call numbers.
  if (h == nullptr || count < 0 || offset < 0 || (writing && !h->writable)) return -1;
  ++(writing ? writeCount : readCount);
  const int mode = fault(writing ? kFaultPwrite : kFaultPread);
  // Once full, the disk refuses later writes until planFaults is called again. The test comes
  // after fault so that refused writes still count.
  if (writing && diskFull_) return failAs(kFaultEnospc);
  // With "pwrite:2:short" the second write of 100 bytes stores 50 and returns 50, and the third
  // fails outright.
  if (writing && (mode == kFaultEnospc || mode == kFaultShort)) diskFull_ = true;
  if (mode == kFaultEio || mode == kFaultEnospc || mode == kFaultKill || mode == kFaultKillAfter) {
    return failAs(mode);
  }
  int n = count;
  // A count of 1 is halved to 0, so callers must cope with a transfer of nothing. Unlike
  // kFaultShort, kFaultPart leaves the disk usable for the next write.
  if (mode == kFaultShort || mode == kFaultPart) {
    n = count / 2;
    if (writing) fail("No space left on device"); // what a caller that stops there reports
  }
  std::string& data = files[h->name];
  const auto at = static_cast<std::size_t>(offset);
  if (writing) {
    // A write past the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file make it
    // 7 bytes long, with zeros at 3 and 4.
    if (data.size() < at + static_cast<std::size_t>(n)) data.resize(at + static_cast<std::size_t>(n), '\0');
    if (n > 0) std::memcpy(&data[at], source, static_cast<std::size_t>(n));
  } else {
    if (readLimit > 0) n = std::min(n, readLimit);
    // Held at 0 for an offset past the end, which then reads as end of file and not as an error.
    // Asking for 4 bytes at offset 8 of a 10-byte file gives 2.
    const long available = std::max(0L, static_cast<long>(data.size()) - offset);
    n = static_cast<int>(std::min<long>(available, n));
    if (n > 0) std::memcpy(buffer, data.data() + at, static_cast<std::size_t>(n));
  }
  return n;
}

int MemoryFileSystem::readAt(int handle, void* buffer, int count, std::int32_t offset) {
  return transfer(handle, buffer, nullptr, count, offset);
}

int MemoryFileSystem::writeAt(int handle, const void* buffer, int count, std::int32_t offset) {
  return transfer(handle, nullptr, buffer, count, offset);
}

// Counted under kFaultLseek, so a plan fails the size query by that name.
std::int32_t MemoryFileSystem::size(int handle) {
  Handle* h = find(handle);
  if (h == nullptr) return -1;
  const int planned = fault(kFaultLseek);
  if (planned != kFaultNone) return failAs(planned);
  return static_cast<std::int32_t>(files[h->name].size());
}

// Cuts the end off or extends with zeros. A handle opened for reading is refused before the call
// is counted.
int MemoryFileSystem::setLength(int handle, std::int32_t length) {
  Handle* h = find(handle);
  if (h == nullptr || !h->writable || length < 0) return -1;
  const int planned = fault(kFaultFtruncate);
  if (planned != kFaultNone) return failAs(planned);
  files[h->name].resize(static_cast<std::size_t>(length), '\0');
  return 0;
}

// Only marks the slot, so closing the same handle twice does nothing.
void MemoryFileSystem::close(int handle) {
  Handle* h = find(handle);
  if (h != nullptr) h->open = false;
}

int MemoryFileSystem::openHandleCount() const {
  return static_cast<int>(std::count_if(handles_.begin(), handles_.end(),
                                        [](const Handle& h) { return h.open; }));
}

// Nothing is recorded on success, so two handles to one file can both get the lock. Only
// lockedByOthers makes it busy, compared with the name the file has now.
int MemoryFileSystem::lockExclusive(int handle) {
  Handle* h = find(handle);
  if (h == nullptr) return -1;
  const int planned = fault(kFaultFlock);
  if (planned != kFaultNone) return failAs(planned);
  const bool held =
      std::find(lockedByOthers.begin(), lockedByOthers.end(), h->name) != lockedByOthers.end();
  return held ? fail("in use by another talk") : 0;
}

int MemoryFileSystem::syncToDisk(int handle) {
  Handle* h = find(handle);
  if (h == nullptr) return -1;
  // The backups' folders are not the memory folder: the shim does not watch them either.
  const int planned = h->folder && h->name != "." ? kFaultNone : fault(kFaultFsync);
  if (planned != kFaultNone) return failAs(planned);
  // Counts successful syncs only. Those of the backups' folders land in folderSyncCount too,
  // although no fault can be planned for them.
  ++(h->folder ? folderSyncCount : syncCount);
  return 0;
}

int MemoryFileSystem::checkOwnFolder(int handle) {
  if (find(handle) == nullptr) return -1;
  if (folderRefusal.empty()) return 0;
  fail(folderRefusal.c_str());
  return folderOfAnotherUser ? kAnotherUsersFolder : -1;
}

int MemoryFileSystem::enterFolder(const char* path) {
  if (std::strcmp(path, ".") == 0 || folders.count(path) != 0) return 0;
  fail("No such file or directory");
  return kNoSuchName;
}

// Returns the length of the full text, 7, even if `capacity` cut it short, as snprintf does.
int MemoryFileSystem::currentFolder(char* out, int capacity) {
  return std::snprintf(out, static_cast<std::size_t>(capacity), "%s", "/memory");
}

// Whether the source is a folder is settled first, because plans count folder renames apart from
// file renames. A folder does not replace an existing target in either mode; a file does unless
// keepExisting is asked for.
int MemoryFileSystem::renameAt(int at, const char* fromName, const char* toName, RenameMode mode) {
  const std::string source = pathAt(at, fromName);
  const std::string target = pathAt(at, toName);
  const bool folder = folders.count(source) != 0;
  const int planned = fault(folder ? kFaultRenameFolder : kFaultRename);
  if (planned != kFaultNone) return failAs(planned);
  if ((folder || mode == RenameMode::keepExisting) && exists(target.c_str())) {
    return fail("File exists");
  }
  if (folder) {
    // Keeps the part after the old folder's path: from "backups/a" to "backups/b",
    // "backups/a/BUN.DAT" keeps "/BUN.DAT" and becomes "backups/b/BUN.DAT". For the folder's own
    // path that part is empty, which leaves just the target.
    const auto moved = [&](const std::string& path) { return target + path.substr(source.size()); };
    std::map<std::string, std::string> renamedFiles;
    std::map<std::string, std::uint64_t> renamedInodes;
    for (const auto& [path, bytes] : files) {
      const std::string now = isBelow(path, source) ? moved(path) : path;
      renamedFiles[now] = bytes;
      // Asked under the old path, so each file carries its identity to the new one.
      renamedInodes[now] = inodeOf(path);
    }
    files = renamedFiles;
    inodes_ = renamedInodes;
    std::set<std::string> renamedFolders;
    for (const std::string& path : folders) {
      renamedFolders.insert(path == source || isBelow(path, source) ? moved(path) : path);
    }
    folders = renamedFolders;
    // Open handles find their bytes by path, so those below the folder must move with it or they
    // would look under the old name.
    for (Handle& h : handles_) {
      if (h.open && (h.name == source || isBelow(h.name, source))) h.name = moved(h.name);
    }
    return 0;
  }
  auto it = files.find(source);
  if (it == files.end()) return fail("No such file or directory");
  std::string data = it->second;
  // Bytes and identity are taken before the old entries go, so renaming a file onto itself keeps
  // both. A file already at the target loses its bytes and its number to the moved one.
  const std::uint64_t inode = inodeOf(source);
  files.erase(it);
  inodes_.erase(source);
  files[target] = data;
  inodes_[target] = inode;
  for (Handle& h : handles_) {
    if (h.open && h.name == source) h.name = target;
  }
  return 0;
}

int MemoryFileSystem::removeAt(int at, const char* given, FileKind kind) {
  const std::string name = pathAt(at, given);
  if (kind == FileKind::folder) {
    const int planned = fault(kFaultRmdir);
    if (planned != kFaultNone) return failAs(planned);
    if (folders.count(name) == 0) return fail("No such file or directory");
    // A folder's contents exist only as paths that lie below it, so both maps must be searched
    // before it counts as empty.
    for (const auto& [path, bytes] : files) {
      if (isBelow(path, name)) return fail("Directory not empty");
    }
    for (const std::string& path : folders) {
      if (isBelow(path, name)) return fail("Directory not empty");
    }
    folders.erase(name);
    return 0;
  }
  const int planned = fault(kFaultUnlink);
  if (planned != kFaultNone) return failAs(planned);
  if (folders.count(name) != 0) return fail("Is a directory");
  // Without this a new file under the same name would pass for the removed one.
  inodes_.erase(name);
  return files.erase(name) == 1 ? 0 : -1;
}

int MemoryFileSystem::makeFolderAt(int at, const char* given) {
  const std::string name = pathAt(at, given);
  const int planned = fault(kFaultMkdir);
  if (planned != kFaultNone) return failAs(planned);
  if (exists(name.c_str())) {
    fail("File exists");
    return kNameTaken;
  }
  // Makes one level only: "backups/x" needs "backups" to be there already, while "." needs no
  // entry.
  const std::string parent = parentOf(name);
  if (parent != "." && folders.count(parent) == 0) return fail("No such file or directory");
  folders.insert(name);
  return 0;
}

int MemoryFileSystem::linkAt(int at, const char* fromName, const char* toName) {
  const std::string from = pathAt(at, fromName);
  const std::string to = pathAt(at, toName);
  const int planned = fault(kFaultLink);
  if (planned != kFaultNone) return failAs(planned);
  const auto found = files.find(from);
  if (found == files.end()) return fail("No such file or directory");
  if (exists(to.c_str())) return fail("File exists");
  const std::string parent = parentOf(to);
  if (parent != "." && folders.count(parent) == 0) return fail("No such file or directory");
  // The new name gets a number of its own when inodeOf is first asked, so the two names do not
  // look like one file.
  files[to] = found->second;
  return 0;
}

int MemoryFileSystem::listFolderAt(int at, const char* given, FolderNames& names) {
  const std::string name = pathAt(at, given);
  // Recorded before the check, so a listing that fails shows up as well.
  listings.push_back(name);
  if (name != "." && folders.count(name) == 0) return fail("No such file or directory");
  std::vector<std::string> inside;
  // Length of the folder's path and its slash: 8 for "backups", which leaves "x" of "backups/x".
  // Paths directly in "." have nothing to strip.
  const std::size_t prefix = name == "." ? 0 : name.size() + 1;
  for (const auto& [path, bytes] : files) {
    if (parentOf(path) == name) inside.push_back(path.substr(prefix));
  }
  for (const std::string& path : folders) {
    if (parentOf(path) == name) inside.push_back(path.substr(prefix));
  }
  // The names are handed over only after both loops, so a receiver that changes the files does not
  // disturb the iteration.
  for (const std::string& entry : inside) names.take(entry.c_str());
  return 0;
}

int MemoryFileSystem::readLinkAt(int at, const char* name, char* buffer, int size) {
  const auto found = symbolicLinks.find(pathAt(at, name));
  if (found == symbolicLinks.end() || size <= 0) return fail("Invalid argument");
  // Keeps one byte for the terminator, which string::copy does not write. With a size of 4,
  // "BUN.DAT" becomes "BUN" and 3 is returned.
  const int length = std::min(static_cast<int>(found->second.size()), size - 1);
  found->second.copy(buffer, static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return length;
}

int MemoryFileSystem::describeAt(int at, const char* name, FileDescription& description) {
  description = FileDescription{};
  // An empty name describes the handle itself, which is the only way here to ask about an open
  // file whose name may have changed.
  if (name[0] == '\0') {
    const Handle* h = find(at);
    if (h == nullptr) return fail("Bad file descriptor");
    if (h->folder) {
      description.kind = FileKind::folder;
      description.mode = 0700;
      // The first number is 1 for folders, 2 for files and 3 for odd names, so a path's hash
      // cannot be mistaken for a file's number. A folder's identity comes from its path and
      // therefore changes when it is renamed.
      description.identity = {1, std::hash<std::string>{}(h->name)};
    } else {
      description.kind = FileKind::regular;
      description.mode = modes.count(h->name) != 0 ? modes[h->name] : 0600;
      description.identity = {2, h->inode};
    }
    description.owner = description.group = 0;
    return 0;
  }
  std::string path = pathAt(at, name);
  for (int links = 0; symbolicLinks.count(path) != 0; ++links) {
    if (links == 40) return fail("Too many levels of symbolic links");
    path = symbolicLinks[path];
  }
  if (path == "." || folders.count(path) != 0) {
    description.kind = FileKind::folder;
    description.mode = 0700;
    description.identity = {1, std::hash<std::string>{}(path)};
  } else if (files.count(path) != 0) {
    description.kind = FileKind::regular;
    description.mode = modes.count(path) != 0 ? modes[path] : 0600;
    description.identity = {2, inodeOf(path)};
  } else if (std::find(oddNames.begin(), oddNames.end(), path) != oddNames.end()) {
    description.kind = FileKind::fifo;
    description.identity = {3, std::hash<std::string>{}(path)};
  } else {
    return kNoSuchName;
  }
  description.owner = description.group = 0;
  return 0;
}

int MemoryFileSystem::realPath(const char* path, char* buffer, int size) {
  if (std::strcmp(path, ".") != 0 && folders.count(path) == 0) {
    return fail("No such file or directory");
  }
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", path);
  return 0;
}

int MemoryFileSystem::setOwner(int handle, long, long) { return find(handle) != nullptr ? 0 : -1; }

// The bits are only recorded for describeAt; whether a file opens for writing depends on
// readOnlyNames.
int MemoryFileSystem::setMode(int handle, unsigned mode) {
  Handle* h = find(handle);
  if (h == nullptr) return fail("Bad file descriptor");
  modes[h->name] = mode;
  return 0;
}
