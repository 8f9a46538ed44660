#pragma once
// The programs under test, the per-test directory they run in, and their data files.
// Paths are plain strings: see terminal_session.h for why <filesystem> is not used.

#include <string>
#include <vector>

#include "tests/e2e/terminal_session.h"

namespace e2e {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end.
class WorkDirectory {
public:
  WorkDirectory();
  ~WorkDirectory();
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

std::string readFile(const std::string& file); // empty when missing
void writeFile(const std::string& file, const std::string& bytes);
bool fileExists(const std::string& file);
void removeFile(const std::string& file);

Launch talkLaunch(const std::string& directory, const std::string& frozenTime = {});
Launch seeddictLaunch(const std::string& directory);

// Runs the real seeddict in `directory` through a pipe (no question: no files there yet).
// Returns an empty text, or what went wrong together with the screen.
std::string seedDictionary(const std::string& directory);
// talk's screen, rows 1 to 21, with `reply` on the reply row and `input` on the input
// row (UTF-8, trailing spaces trimmed as TerminalSession::row gives them).
std::vector<std::string> screenRows(const std::string& reply, const std::string& input);

// The shipped exclusion list, or a small one of our own while none is shipped.
void installExclusionFile(const std::string& directory);

} // namespace e2e
