#include "tests/e2e/command_run.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "tests/e2e/programs.h"

namespace e2e {

namespace {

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
  const std::string name = std::string(path).substr(rootLength);
  std::string& entry = (*treeBeingRead)[name.empty() ? "." : name];
  entry = "mode " + std::to_string(status->st_mode & 07777);
  if (type == FTW_F) entry += " bytes " + readFile(path);
  else if (type == FTW_SL) entry += " symlink";
  return 0;
}

} // namespace

std::vector<std::string> withEntries(std::vector<std::string> environment,
                                     const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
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
  std::vector<std::string> argumentCopy = arguments;
  std::vector<std::string> environmentCopy = commandEnvironment(environment);
  std::vector<char*> argv = pointersTo(argumentCopy);
  std::vector<char*> envp = pointersTo(environmentCopy);
  int out[2];
  int err[2];
  CommandResult result;
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    ::dup2(input, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  struct pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&result.output, &result.errors};
  int openStreams = 2;
  while (child > 0 && openStreams > 0) {
    if (::poll(streams, 2, 10000) <= 0) break; // a hung program fails the test, not the run
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(streams[i].fd);
        streams[i].fd = -1;
        --openStreams;
      } else {
        texts[i]->append(buffer, static_cast<size_t>(n));
      }
    }
  }
  for (const pollfd& stream : streams) {
    if (stream.fd >= 0) ::close(stream.fd);
  }
  if (child > 0) {
    if (openStreams > 0) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  return result;
}

std::map<std::string, std::string> folderTree(const std::string& root) {
  std::map<std::string, std::string> tree;
  treeBeingRead = &tree;
  rootLength = root.size();
  ::nftw(root.c_str(), addEntry, 16, FTW_PHYS);
  treeBeingRead = nullptr;
  return tree;
}

std::vector<std::string> shiftJisLocale(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0) return {};
  // Status 1: warnings only (Shift-JIS is not ASCII-compatible).
  if (runCommand({"/usr/bin/localedef", "-i", "ja_JP", "-f", "SHIFT_JIS", folder + "/ja_JP.SJIS"},
                 "/").status > 1) {
    return {};
  }
  return {"LC_ALL=ja_JP.SJIS", "LANG=ja_JP.SJIS", "LOCPATH=" + folder};
}

} // namespace e2e
