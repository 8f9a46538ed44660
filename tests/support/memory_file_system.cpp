#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cstring>

bool MemoryFileSystem::exists(const char* name) { return files.count(name) != 0; }

int MemoryFileSystem::open(const char* name, FileOpenMode mode) {
  if (std::find(oddNames.begin(), oddNames.end(), name) != oddNames.end()) {
    fail("not a regular file");
    return kNotRegularFile;
  }
  const bool present = files.count(name) != 0;
  const bool readOnly =
      std::find(readOnlyNames.begin(), readOnlyNames.end(), name) != readOnlyNames.end();
  if (mode == FileOpenMode::readOnly || mode == FileOpenMode::readWrite) {
    if (!present) return fail("No such file or directory");
  }
  if (mode != FileOpenMode::readOnly && readOnly) return fail("Permission denied");
  if (mode == FileOpenMode::createNew && present) return fail("File exists");
  if (mode == FileOpenMode::createReadWrite || mode == FileOpenMode::createNew) files[name].clear();
  Handle handle;
  handle.name = name;
  handle.writable = mode != FileOpenMode::readOnly;
  handle.open = true;
  handles_.push_back(handle);
  return static_cast<int>(handles_.size()) - 1;
}

MemoryFileSystem::Handle* MemoryFileSystem::find(int handle) {
  if (handle < 0 || handle >= static_cast<int>(handles_.size())) return nullptr;
  Handle& h = handles_[static_cast<std::size_t>(handle)];
  return h.open ? &h : nullptr;
}

int MemoryFileSystem::read(int handle, void* buffer, int count) {
  Handle* h = find(handle);
  if (h == nullptr || count < 0) return -1;
  ++readCount;
  const std::string& data = files[h->name];
  const long available = std::max(0L, static_cast<long>(data.size()) - h->position);
  const int n = static_cast<int>(std::min<long>(available, count));
  if (n > 0) std::memcpy(buffer, data.data() + h->position, static_cast<std::size_t>(n));
  h->position += n;
  return n;
}

int MemoryFileSystem::write(int handle, const void* buffer, int count) {
  Handle* h = find(handle);
  if (h == nullptr || !h->writable || count < 0) return -1;
  ++writeCount;
  int n = count;
  if (failWriteNumber != 0 && writeCount == failWriteNumber) {
    n = std::min(count, shortWriteBytes);
    lastFailure_ = "No space left on device";
  }
  std::string& data = files[h->name];
  if (static_cast<long>(data.size()) < h->position + n) {
    data.resize(static_cast<std::size_t>(h->position + n), '\0');
  }
  if (n > 0) std::memcpy(&data[static_cast<std::size_t>(h->position)], buffer, static_cast<std::size_t>(n));
  h->position += n;
  return n;
}

std::int32_t MemoryFileSystem::seek(int handle, std::int32_t offset, SeekOrigin origin) {
  Handle* h = find(handle);
  if (h == nullptr) return -1;
  if (origin == SeekOrigin::end && failSeekToEnd &&
      (failSeekName.empty() || failSeekName == h->name)) {
    return fail("too large");
  }
  long base = 0;
  if (origin == SeekOrigin::current) base = h->position;
  if (origin == SeekOrigin::end) base = static_cast<long>(files[h->name].size());
  const long target = base + offset;
  if (target < 0) return -1;
  h->position = target;
  return static_cast<std::int32_t>(target);
}

int MemoryFileSystem::setLength(int handle, std::int32_t length) {
  Handle* h = find(handle);
  if (h == nullptr || !h->writable || length < 0) return -1;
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

int MemoryFileSystem::readAt(int handle, void* buffer, int count, std::int32_t offset) {
  Handle* h = find(handle);
  if (h == nullptr || offset < 0) return -1;
  const long saved = h->position;
  h->position = offset;
  const int n = read(handle, buffer, count);
  h->position = saved;
  return n;
}

int MemoryFileSystem::writeAt(int handle, const void* buffer, int count, std::int32_t offset) {
  Handle* h = find(handle);
  if (h == nullptr || offset < 0) return -1;
  const long saved = h->position;
  h->position = offset;
  const int n = write(handle, buffer, count);
  h->position = saved;
  return n;
}

int MemoryFileSystem::lockExclusive(int handle) {
  Handle* h = find(handle);
  if (h == nullptr) return -1;
  const bool held =
      std::find(lockedByOthers.begin(), lockedByOthers.end(), h->name) != lockedByOthers.end();
  return held ? fail("in use by another talk") : 0;
}

int MemoryFileSystem::syncToDisk(int handle) {
  Handle* h = find(handle);
  if (h == nullptr || failSync) return fail("Input/output error");
  ++(h->name == "." ? folderSyncCount : syncCount);
  return 0;
}

int MemoryFileSystem::openFolder() {
  Handle handle;
  handle.name = ".";
  handle.open = true;
  handles_.push_back(handle);
  return static_cast<int>(handles_.size()) - 1;
}

int MemoryFileSystem::rename(const char* from, const char* to) {
  if (!failRenameTo.empty() && failRenameTo == to) return fail("Input/output error");
  auto it = files.find(from);
  if (it == files.end()) return fail("No such file or directory");
  std::string data = it->second;
  files.erase(it);
  files[to] = data;
  for (Handle& h : handles_) {
    if (h.open && h.name == from) h.name = to;
  }
  return 0;
}

int MemoryFileSystem::remove(const char* name) { return files.erase(name) == 1 ? 0 : -1; }
