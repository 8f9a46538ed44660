/*
 * Makes a temporary folder for a test, deletes it with its contents, and wraps the system calls
 * that read, write and inspect files. Failures are not thrown or logged: they leave an empty or
 * partial result, so a caller cannot tell an unreadable file from an empty one. The folder's path
 * is set only once the folder exists, and the destructor relies on that.
 */
#include "tests/support/scratch_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace testkit {

namespace {

// A nonzero result stops the walk, so the first entry that cannot be removed leaves the rest in
// place.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

} // namespace

ScratchFolder::ScratchFolder(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kotoba-" + tag + "-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // FTW_DEPTH visits contents before their folder, which must be empty to be removed; FTW_PHYS
  // removes links without following them.
  if (!path_.empty()) ::nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string readFile(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[1 << 16];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // One write may take fewer bytes than asked, so the loop resumes at `done`.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

bool fileExists(const std::string& path) {
  struct stat attributes {};
  // stat follows links, so a dangling link counts as missing.
  return ::stat(path.c_str(), &attributes) == 0;
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  ::closedir(directory);
  return names;
}

int modeOf(const std::string& path) {
  struct stat status {};
  // The mask drops the file type: 0100644 gives 0644.
  return ::lstat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

} // namespace testkit
