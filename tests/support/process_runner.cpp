/*
 * Runs a program as a child process on three pipes and gathers what it writes, how it ended and
 * what it used. runProgram prepares its arguments before the fork, then a single poll loop feeds
 * the input, drains both outputs and enforces the deadlines. The child is reaped only after that
 * loop, which ends when both output pipes are closed or poll fails.
 */
#include "tests/support/process_runner.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testkit {

namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

} // namespace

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
  std::vector<std::string> environmentTexts = options.environment;
  // Built before the fork, because a vector may allocate and the child must not. The pointers lead
  // into the two text vectors, which must stay unchanged until the exec.
  std::vector<char*> argv = pointers(argumentTexts);
  std::vector<char*> envp = pointers(environmentTexts);

  // Close-on-exec shuts the child's original pipe ends, while the dup2 copies on 0, 1 and 2
  // survive. Otherwise the child would hold the write end of its own input and never see it end.
  int input[2];
  int errors[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0 ||
      ::pipe2(output, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  const double start = monotonicSeconds();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  // Exit status 126 reports a failed chdir, 127 a failed exec.
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (::chdir(options.directory.c_str()) != 0) ::_exit(126);
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    ::dup2(errors[1], 2);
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
  ::close(errors[1]);
  ::close(output[1]);
  // A blocking write of a long input could wait for the child while the child waits for its output
  // to be read.
  setNonBlocking(input[1]);

  RunResult result;
  std::size_t written = 0;
  int inputFd = input[1];
  if (options.input.empty()) {
    ::close(inputFd);
    inputFd = -1;
  }
  // Standard error, then standard output, each read until the program (and everything it
  // started) has closed it.
  int readFds[2] = {errors[0], output[0]};
  std::string* texts[2] = {&result.console, &result.output};
  bool killed = false;
  while (readFds[0] >= 0 || readFds[1] >= 0) {
    const double elapsed = secondsSince(start);
    double deadline = options.timeoutSeconds;
    if (options.killAfterSeconds >= 0 && options.killAfterSeconds < deadline) {
      deadline = options.killAfterSeconds;
    }
    // With killAfterSeconds 2 and timeoutSeconds 120, a kill at 2.0 s leaves timedOut false.
    if (!killed && elapsed >= deadline) {
      ::kill(pid, SIGKILL);
      killed = true;
      result.timedOut = elapsed >= options.timeoutSeconds;
    }
    // poll ignores negative descriptors, so a finished pipe keeps its place and reports no events.
    pollfd fds[3] = {{readFds[0], POLLIN, 0}, {readFds[1], POLLIN, 0}, {inputFd, POLLOUT, 0}};
    // The added millisecond offsets truncation: 0.4 ms left waits 1 ms instead of spinning on 0.
    // After the kill the difference can be negative, which poll would take as no time limit.
    const int waitMs = killed ? 1000 : static_cast<int>((deadline - elapsed) * 1000) + 1;
    const int ready = ::poll(fds, 3, waitMs);
    if (ready < 0 && errno != EINTR) break;
    if (inputFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = ::write(inputFd, options.input.data() + written,
                                options.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Closing tells the program that its input has ended; a full pipe (EAGAIN) only waits for
      // the next round.
      if ((n < 0 && errno != EAGAIN) || written == options.input.size()) {
        ::close(inputFd);
        inputFd = -1;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (readFds[i] < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(readFds[i], buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        ::close(readFds[i]);
        readFds[i] = -1;
      }
    }
  }
  for (const int fd : readFds) {
    if (fd >= 0) ::close(fd);
  }
  if (inputFd >= 0) ::close(inputFd);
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

} // namespace testkit
