#pragma once
// Runs a real program of the house to its end with a piped standard input and both output
// streams collected: the one way the end-to-end and robustness tests run a program
// outside a terminal (tests/e2e/terminal_session.h runs one inside).

#include <string>
#include <vector>

namespace testkit {

struct RunOptions {
  std::string directory;                // the program's current directory
  std::string input;                    // everything piped to standard input
  std::vector<std::string> environment; // the program's whole environment, NAME=value
  double killAfterSeconds = -1;         // SIGKILL after this long (negative: never)
  double timeoutSeconds = 120;          // SIGKILL after this long in any case
  std::vector<int> closedDescriptors;   // of 0, 1 and 2: closed when the program starts
  long fileSizeLimit = -1;              // RLIMIT_FSIZE in bytes (negative: unchanged)
};

struct RunResult {
  int exitStatus = -1; // -1 when a signal ended it
  int signal = 0;
  std::string console; // everything written to standard error
  std::string output;  // everything written to standard output
  long maxRssKiB = 0;
  double seconds = 0;
  bool timedOut = false;
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options);

double monotonicSeconds();
double secondsSince(double start);

} // namespace testkit
