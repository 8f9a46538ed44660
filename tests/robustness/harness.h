#pragma once
// Running the real programs for the robustness tests: in a directory of their own, with a
// piped conversation on standard input, the fault library preloaded, and the clock frozen,
// so that two runs with the same input make exactly the same file operations.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/scratch_folder.h"

namespace robustness {

// The sanitizer build runs every program several times slower; the tests shrink there.
#if defined(__SANITIZE_ADDRESS__) || defined(KOTOBA_SANITIZED_PROGRAMS)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif
// True in the sanitizer build, or when KOTOBA_SANITIZED is set to anything but 0.
bool sanitized();

// The frozen time of every run, so every pick is seconds mod n; an even count that most
// small counts divide, so a recall shows the oldest sentence, not the line just linked.
inline constexpr std::int64_t kFrozenSeconds = 1700000016;

// A run under the fault library (testkit::RunOptions with the preloads and extra entries).
struct ShimRunOptions {
  std::string directory;                 // the program's current directory
  std::string input;                     // everything piped to standard input
  std::vector<std::string> environment;  // extra NAME=value entries
  bool preload = true;                   // the fault library and the frozen clock
  double killAfterSeconds = -1;          // SIGKILL after this long (negative: never)
  double timeoutSeconds = 120;           // SIGKILL after this long in any case
  std::vector<int> closedDescriptors;    // of 0, 1 and 2: closed when the program starts
  long fileSizeLimit = -1;               // RLIMIT_FSIZE in bytes (negative: unchanged)
};

// The console is UTF-8: the programs run in a UTF-8 locale.
using testkit::RunResult;

// testkit::runProgram in the parent's environment, less its locale and preloads, in
// C.UTF-8, with the run's own entries.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const ShimRunOptions& options);

// The compiled-in paths.
std::string talkPath();
std::string seeddictPath();
std::string exclusionSourcePath();

using testkit::fileExists;
using testkit::modeOf;
using testkit::namesIn;
using testkit::readFile;
using testkit::removeFile;
using testkit::ScratchFolder;
using testkit::writeFile;

// Shift-JIS (as the tests' narrow literals are) to UTF-8 (as the console speaks), and a
// UTF-8 literal as bytes.
std::string utf8FromSjis(const std::string& sjis);
std::string utf8(const char8_t* text);

// What talk shows, as the screen receives it: the end of every farewell, the write error,
// and the farewell of a run that learned nothing.
inline const std::string kFarewell = utf8(u8"じゃ さよなら");
inline const std::string kWriteError = utf8(u8"書き込みエラーが発生しました");
inline const std::string kNothingLearned = utf8(u8"新しい 言葉 は 無かった。じゃ さよなら");

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

using testkit::monotonicSeconds;
using testkit::secondsSince;

} // namespace robustness
