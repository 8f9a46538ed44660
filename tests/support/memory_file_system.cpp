#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "tests/support/folder_paths.h"

void MemoryFileSystem::planFaults(const char* plan) {
  faultCount_ = parseFaultPlan(plan, faults_, static_cast<int>(sizeof faults_ / sizeof faults_[0]));
  for (unsigned long& count : calls_) count = 0;
  diskFull_ = false;
}

int MemoryFileSystem::fault(FaultOperation operation) {
  const int mode = plannedFaultMode(faults_, faultCount_, operation, ++calls_[operation]);
  return mode == kFaultDelay ? kFaultNone : mode; // nothing here waits
}

int MemoryFileSystem::failAs(int mode) {
  return fail(mode == kFaultEnospc || mode == kFaultShort ? "No space left on device"
                                                          : "Input/output error");
}

bool MemoryFileSystem::exists(const char* name) {
  return files.count(name) != 0 || folders.count(name) != 0;
}

int MemoryFileSystem::open(const char* name, FileOpenMode mode) {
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
  if (!reading && readOnly) return fail("Permission denied");
  if (mode == FileOpenMode::createNew && (present || symbolicLinks.count(name) != 0)) {
    fail("File exists");
    return kNameTaken;
  }
  if (mode == FileOpenMode::createReadWrite || mode == FileOpenMode::createNew) files[name].clear();
  Handle handle;
  handle.name = name;
  handle.writable = !reading;
  handle.open = true;
  handles_.push_back(handle);
  return static_cast<int>(handles_.size()) - 1;
}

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
  if (h == nullptr || count < 0 || offset < 0 || (writing && !h->writable)) return -1;
  ++(writing ? writeCount : readCount);
  const int mode = fault(writing ? kFaultPwrite : kFaultPread);
  if (writing && diskFull_) return failAs(kFaultEnospc);
  if (writing && (mode == kFaultEnospc || mode == kFaultShort)) diskFull_ = true;
  if (mode == kFaultEio || mode == kFaultEnospc || mode == kFaultKill || mode == kFaultKillAfter) {
    return failAs(mode);
  }
  int n = count;
  if (mode == kFaultShort || mode == kFaultPart) {
    n = count / 2;
    if (writing) fail("No space left on device"); // what a caller that stops there reports
  }
  std::string& data = files[h->name];
  const auto at = static_cast<std::size_t>(offset);
  if (writing) {
    if (data.size() < at + static_cast<std::size_t>(n)) data.resize(at + static_cast<std::size_t>(n), '\0');
    if (n > 0) std::memcpy(&data[at], source, static_cast<std::size_t>(n));
  } else {
    if (readLimit > 0) n = std::min(n, readLimit);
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

std::int32_t MemoryFileSystem::size(int handle) {
  Handle* h = find(handle);
  if (h == nullptr) return -1;
  const int planned = fault(kFaultLseek);
  if (planned != kFaultNone) return failAs(planned);
  return static_cast<std::int32_t>(files[h->name].size());
}

int MemoryFileSystem::setLength(int handle, std::int32_t length) {
  Handle* h = find(handle);
  if (h == nullptr || !h->writable || length < 0) return -1;
  const int planned = fault(kFaultFtruncate);
  if (planned != kFaultNone) return failAs(planned);
  files[h->name].resize(static_cast<std::size_t>(length), '\0');
  return 0;
}

void MemoryFileSystem::close(int handle) {
  Handle* h = find(handle);
  if (h != nullptr) h->open = false;
}

int MemoryFileSystem::openHandleCount() const {
  return static_cast<int>(std::count_if(handles_.begin(), handles_.end(),
                                        [](const Handle& h) { return h.open; }));
}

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
  const int planned = h->folder ? kFaultNone : fault(kFaultFsync);
  if (planned != kFaultNone) return failAs(planned);
  ++(h->name == "." || h->folder ? folderSyncCount : syncCount);
  return 0;
}

int MemoryFileSystem::openFolder() {
  Handle handle;
  handle.name = ".";
  handle.open = true;
  handles_.push_back(handle);
  return static_cast<int>(handles_.size()) - 1;
}

int MemoryFileSystem::checkOwnFolder(int handle) {
  if (find(handle) == nullptr) return -1;
  if (folderRefusal.empty()) return 0;
  fail(folderRefusal.c_str());
  return folderOfAnotherUser ? kAnotherUsersFolder : -1;
}

void MemoryFileSystem::folderPath(char* buffer, int size) {
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", "/memory");
}

int MemoryFileSystem::rename(const char* from, const char* to) {
  const int planned = fault(kFaultRename);
  if (planned != kFaultNone) return failAs(planned);
  auto it = files.find(from);
  if (it == files.end()) return fail("No such file or directory");
  std::string data = it->second;
  files.erase(it);
  files[to] = data;
  for (Handle& h : handles_) {
    if (h.open && h.name == to) h.unnamed = true;
  }
  for (Handle& h : handles_) {
    if (h.open && h.name == from) h.name = to;
  }
  return 0;
}

int MemoryFileSystem::remove(const char* name) {
  const int planned = fault(kFaultUnlink);
  if (planned != kFaultNone) return failAs(planned);
  for (Handle& h : handles_) {
    if (h.open && h.name == name) h.unnamed = true;
  }
  return files.erase(name) == 1 ? 0 : -1;
}

int MemoryFileSystem::makeFolder(const char* name) {
  const int planned = fault(kFaultMkdir);
  if (planned != kFaultNone) return failAs(planned);
  if (exists(name)) return fail("File exists");
  const std::string parent = parentOf(name);
  if (parent != "." && folders.count(parent) == 0) return fail("No such file or directory");
  folders.insert(name);
  return 0;
}

int MemoryFileSystem::link(const char* from, const char* to) {
  const int planned = fault(kFaultLink);
  if (planned != kFaultNone) return failAs(planned);
  const auto found = files.find(from);
  if (found == files.end()) return fail("No such file or directory");
  if (exists(to)) return fail("File exists");
  const std::string parent = parentOf(to);
  if (parent != "." && folders.count(parent) == 0) return fail("No such file or directory");
  files[to] = found->second;
  return 0;
}

int MemoryFileSystem::listFolder(const char* name, FolderNames& names) {
  listings.push_back(name);
  if (folders.count(name) == 0) return fail("No such file or directory");
  std::vector<std::string> inside;
  for (const auto& [path, bytes] : files) {
    if (parentOf(path) == name) inside.push_back(path.substr(std::strlen(name) + 1));
  }
  for (const std::string& path : folders) {
    if (parentOf(path) == name) inside.push_back(path.substr(std::strlen(name) + 1));
  }
  for (const std::string& entry : inside) names.take(entry.c_str());
  return 0;
}

int MemoryFileSystem::removeFolder(const char* name) {
  if (folders.count(name) == 0) return fail("No such file or directory");
  for (auto it = files.begin(); it != files.end();) {
    if (parentOf(it->first) != name) {
      ++it;
      continue;
    }
    const int planned = fault(kFaultUnlink);
    if (planned != kFaultNone) return failAs(planned);
    it = files.erase(it);
  }
  const int planned = fault(kFaultRmdir);
  if (planned != kFaultNone) return failAs(planned);
  for (const std::string& path : folders) {
    if (isBelow(path, name)) return fail("Directory not empty");
  }
  folders.erase(name);
  return 0;
}

int MemoryFileSystem::renameFolder(const char* from, const char* to) {
  const int planned = fault(kFaultRenameFolder);
  if (planned != kFaultNone) return failAs(planned);
  if (folders.count(from) == 0) return fail("No such file or directory");
  if (exists(to)) return fail("File exists");
  const std::string source = from;
  const std::string target = to;
  const auto moved = [&](const std::string& path) { return target + path.substr(source.size()); };
  std::map<std::string, std::string> renamedFiles;
  for (const auto& [path, bytes] : files) {
    renamedFiles[isBelow(path, source) ? moved(path) : path] = bytes;
  }
  files = renamedFiles;
  std::set<std::string> renamedFolders;
  for (const std::string& path : folders) {
    renamedFolders.insert(path == source || isBelow(path, source) ? moved(path) : path);
  }
  folders = renamedFolders;
  for (Handle& h : handles_) {
    if (h.open && (h.name == source || isBelow(h.name, source))) h.name = moved(h.name);
  }
  return 0;
}

int MemoryFileSystem::openSubfolder(const char* name) {
  if (folders.count(name) == 0) return fail("No such file or directory");
  Handle handle;
  handle.name = name;
  handle.open = true;
  handle.folder = true;
  handles_.push_back(handle);
  return static_cast<int>(handles_.size()) - 1;
}

int MemoryFileSystem::readLink(const char* name, char* buffer, int size) {
  const auto found = symbolicLinks.find(name);
  if (found == symbolicLinks.end() || size <= 0) return fail("Invalid argument");
  const int length = std::min(static_cast<int>(found->second.size()), size - 1);
  found->second.copy(buffer, static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return length;
}

bool MemoryFileSystem::isOpenUnder(int handle, const char* name) {
  const Handle* h = find(handle);
  return h != nullptr && !h->unnamed && h->name == name && files.count(name) != 0;
}

int MemoryFileSystem::describe(const char* name, FileDescription& description) {
  std::string path = name;
  for (int links = 0; symbolicLinks.count(path) != 0; ++links) {
    if (links == 40) return fail("Too many levels of symbolic links");
    path = symbolicLinks[path];
  }
  description = FileDescription{};
  if (path == "." || folders.count(path) != 0) {
    description.kind = FileKind::folder;
    description.mode = 0700;
  } else if (files.count(path) != 0) {
    description.kind = FileKind::regular;
    description.mode = modes.count(path) != 0 ? modes[path] : 0600;
  } else if (std::find(oddNames.begin(), oddNames.end(), path) != oddNames.end()) {
    description.kind = FileKind::other;
  } else {
    fail("No such file or directory");
    return kNoSuchName;
  }
  description.identity = {1, std::hash<std::string>{}(path)};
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

int MemoryFileSystem::setMode(int handle, unsigned mode) {
  Handle* h = find(handle);
  if (h == nullptr) return fail("Bad file descriptor");
  modes[h->name] = mode;
  return 0;
}
