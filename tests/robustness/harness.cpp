#include "harness.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace robustness {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The parent's environment without what the run sets itself, then the run's own entries.
std::vector<std::string> childEnvironment(const RunOptions& options) {
  std::vector<std::string> result;
  std::string asanOptions;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (startsWith(text, "LD_PRELOAD=") || startsWith(text, "LC_") || startsWith(text, "LANG=") ||
        startsWith(text, "LANGUAGE=") || startsWith(text, "KOTOBA_FAULT")) {
      continue;
    }
    if (startsWith(text, "ASAN_OPTIONS=")) {
      asanOptions = text.substr(13);
      continue;
    }
    result.push_back(text);
  }
  result.push_back("LC_ALL=C.UTF-8");
  // The sanitizer runtime must come first among the libraries unless told otherwise.
  if (asanOptions.find("verify_asan_link_order") == std::string::npos) {
    asanOptions += asanOptions.empty() ? "" : ":";
    asanOptions += "verify_asan_link_order=0";
  }
  result.push_back("ASAN_OPTIONS=" + asanOptions);
  if (options.preload) {
    result.push_back(std::string("LD_PRELOAD=") + KOTOBA_FAULT_SHIM_PATH);
    result.push_back("KOTOBA_FAULT_TIME=" + std::to_string(kFrozenSeconds));
  }
  for (const std::string& entry : options.environment) result.push_back(entry);
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

} // namespace

bool sanitized() {
  const char* flag = std::getenv("KOTOBA_SANITIZED");
  if (flag != nullptr && *flag != '\0') return std::strcmp(flag, "0") != 0;
  return kSanitizedBuild;
}

double monotonicSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double secondsSince(double start) { return monotonicSeconds() - start; }

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options) {
  ::signal(SIGPIPE, SIG_IGN); // a program that ended early must not end the test
  std::vector<std::string> argumentTexts{program};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentTexts = childEnvironment(options);
  std::vector<char*> argv = pointers(argumentTexts);
  std::vector<char*> envp = pointers(environmentTexts);

  int input[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  const double start = monotonicSeconds();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (::chdir(options.directory.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(input[0], 0);
    ::dup2(null, 1);
    ::dup2(output[1], 2);
    for (const int fd : options.closedDescriptors) ::close(fd);
    if (options.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  setNonBlocking(input[1]);

  RunResult result;
  std::size_t written = 0;
  int inputFd = input[1];
  if (options.input.empty()) {
    ::close(inputFd);
    inputFd = -1;
  }
  bool killed = false;
  for (;;) {
    const double elapsed = secondsSince(start);
    double deadline = options.timeoutSeconds;
    if (options.killAfterSeconds >= 0 && options.killAfterSeconds < deadline) {
      deadline = options.killAfterSeconds;
    }
    if (!killed && elapsed >= deadline) {
      ::kill(pid, SIGKILL);
      killed = true;
      result.timedOut = elapsed >= options.timeoutSeconds;
    }
    pollfd fds[2] = {{output[0], POLLIN, 0}, {inputFd, POLLOUT, 0}};
    const int waitMs = killed ? 1000 : static_cast<int>((deadline - elapsed) * 1000) + 1;
    const int ready = ::poll(fds, inputFd >= 0 ? 2 : 1, waitMs);
    if (ready < 0 && errno != EINTR) break;
    if (inputFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = ::write(inputFd, options.input.data() + written,
                                options.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if ((n < 0 && errno != EAGAIN) || written == options.input.size()) {
        ::close(inputFd);
        inputFd = -1;
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[65536];
      const ssize_t n = ::read(output[0], buffer, sizeof buffer);
      if (n > 0) {
        result.console.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EAGAIN) {
        break; // the program and everything it started have closed standard error
      }
    }
  }
  if (inputFd >= 0) ::close(inputFd);
  ::close(output[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.seconds = secondsSince(start);
  result.maxRssKiB = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::string talkPath() { return KOTOBA_TALK_PATH; }
std::string seeddictPath() { return KOTOBA_SEEDDICT_PATH; }
std::string exclusionSourcePath() { return std::string(KOTOBA_SOURCE_DIR) + "/data/JYOGAI.TNG"; }

ScratchDirectory::ScratchDirectory(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/kotoba-" + tag + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[1 << 16];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

bool fileExists(const std::string& path) {
  struct stat attributes;
  return ::stat(path.c_str(), &attributes) == 0;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!stream) throw std::runtime_error("cannot write " + path);
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

std::string utf8FromSjis(const std::string& sjis) {
  iconv_t converter = ::iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::string result(sjis.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(sjis.data());
  std::size_t inLeft = sjis.size();
  char* out = result.data();
  std::size_t outLeft = result.size();
  const std::size_t converted = ::iconv(converter, &in, &inLeft, &out, &outLeft);
  ::iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1)) throw std::runtime_error("not Shift-JIS");
  result.resize(result.size() - outLeft);
  return result;
}

std::string utf8(const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); }

} // namespace robustness
