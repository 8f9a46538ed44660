/*
 * Runs a program under a small, fixed environment and turns the test kit's result into a
 * CommandResult, so the caller's own locale and variables don't sway a test. Separately, it
 * flattens a folder into a map that two calls can compare. That walk passes its state to the nftw
 * callback through file-level variables, so only one may run at a time.
 */
#include "tests/e2e/command_run.h"

#include <ftw.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/process_runner.h"
#include "tests/support/scratch_folder.h"

namespace e2e {

namespace {

// Sanitizer settings are passed on from the caller when set; `extra` goes in last and so can
// replace any of these.
std::vector<std::string> commandEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  return withEntries(environment, extra);
}

// nftw takes no context: the tree being read.
std::map<std::string, std::string>* treeBeingRead = nullptr;
std::size_t rootLength = 0;

int addEntry(const char* path, const struct stat* status, int type, struct FTW*) {
  // With root "/tmp/a", the path "/tmp/a/b" is kept as "/b", and the root itself, left empty, as
  // ".".
  const std::string name = std::string(path).substr(rootLength);
  std::string& entry = (*treeBeingRead)[name.empty() ? "." : name];
  entry = "mode " + std::to_string(status->st_mode & 07777);
  if (type == FTW_F) entry += " bytes " + testkit::readFile(path);
  else if (type == FTW_SL) entry += " symlink";
  // Zero tells nftw to go on; any other value would end the walk early.
  return 0;
}

} // namespace

std::vector<std::string> withEntries(std::vector<std::string> environment,
                                     const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    // The name keeps its "=", so "LANG=C" replaces "LANG=..." but not "LANGUAGE=...". Each entry
    // must have one: without it the name is empty and matches everything.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    environment.push_back(entry);
  }
  return environment;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& text : strings) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

CommandResult runCommand(const std::vector<std::string>& arguments, const std::string& directory,
                         const std::vector<std::string>& environment) {
  testkit::RunOptions options;
  options.directory = directory;
  options.environment = commandEnvironment(environment);
  options.timeoutSeconds = 10; // a hung program fails the test, not the run
  // `arguments` must hold at least the program, or this range is invalid.
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  const testkit::RunResult run = testkit::runProgram(arguments[0], rest, options);
  CommandResult result;
  result.status = run.exitStatus;
  result.output = run.output;
  result.errors = run.console;
  return result;
}

std::map<std::string, std::string> folderTree(const std::string& root) {
  std::map<std::string, std::string> tree;
  treeBeingRead = &tree;
  // Set before the walk, since addEntry reads both; FTW_PHYS reports links themselves instead of
  // following them.
  rootLength = root.size();
  ::nftw(root.c_str(), addEntry, 16, FTW_PHYS);
  treeBeingRead = nullptr;
  return tree;
}

std::vector<std::string> shiftJisLocale(const std::string& folder) {
  // A folder that already exists also fails here and gives no locale.
  if (::mkdir(folder.c_str(), 0700) != 0) return {};
  // Status 1: warnings only (Shift-JIS is not ASCII-compatible).
  if (runCommand({"/usr/bin/localedef", "-i", "ja_JP", "-f", "SHIFT_JIS", folder + "/ja_JP.SJIS"},
                 "/").status > 1) {
    return {};
  }
  return {"LC_ALL=ja_JP.SJIS", "LANG=ja_JP.SJIS", "LOCPATH=" + folder};
}

} // namespace e2e
