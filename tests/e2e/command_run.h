#pragma once
// A program run to its end without a terminal: its arguments, folder and environment in,
// its exit status and both output streams out. And a folder tree as bytes, to show that
// a run changed nothing.

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct CommandResult {
  int status = -1; // the exit status; -1 when it did not exit normally
  std::string output; // standard output
  std::string errors; // standard error
};

// Runs arguments[0] in `directory` with LANG=C.UTF-8, PATH=/usr/bin:/bin and the given
// NAME=value entries (which replace those of the same name); standard input is empty.
CommandResult runCommand(const std::vector<std::string>& arguments, const std::string& directory,
                         const std::vector<std::string>& environment = {});

// `environment` with the NAME=value `entries` added, each replacing one of the same name.
std::vector<std::string> withEntries(std::vector<std::string> environment,
                                     const std::vector<std::string>& entries);
// A Shift-JIS locale made by localedef under `folder` (created here): the NAME=value
// entries that select it, or none when no such locale can be made on this machine.
std::vector<std::string> shiftJisLocale(const std::string& folder);

// The argv or envp form of `strings`, ended by a null pointer; valid while they are.
std::vector<char*> pointersTo(std::vector<std::string>& strings);

// Every entry under `root` by its path below it: a file's mode and bytes, a folder's mode.
std::map<std::string, std::string> folderTree(const std::string& root);

} // namespace e2e
