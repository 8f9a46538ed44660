#pragma once
// A fresh folder for a test's files, and the few file operations the tests need on it.
// Paths are plain strings (<filesystem> has no Shift-JIS form of its texts under the
// execution character set of every target).

#include <set>
#include <string>

namespace testkit {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end. Its
// path is empty when it could not be made.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string& tag = "test");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // The path of a file in the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

std::string readFile(const std::string& path); // empty when missing
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
void removeFile(const std::string& path);
// The path with every link and dot resolved; the path itself when it cannot be.
std::string realPath(const std::string& path);
// The names in a folder but "." and ".."; none when it cannot be read.
std::set<std::string> namesIn(const std::string& folder);
// The permission bits of what the path names (a link itself, not its target); -1 when it
// names nothing.
int modeOf(const std::string& path);

} // namespace testkit
