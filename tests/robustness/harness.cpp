/*
 * Starts programs as child processes in a controlled environment and gives the tests their paths
 * and text conversions. A run passes through childEnvironment, which filters the parent's
 * variables and adds the fixed ones, and then goes to the testkit runner with the remaining
 * options. The conversions turn Shift-JIS or char8_t text into UTF-8 byte strings that can be
 * compared with console output.
 */
#include "harness.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <stdexcept>
#include <unistd.h> // environ

namespace robustness {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The parent's environment without what the run sets itself, then the run's own entries.
std::vector<std::string> childEnvironment(const ShimRunOptions& options) {
  std::vector<std::string> result;
  std::string asanOptions;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // KOTOBA_FAULT has no equals sign here, so the prefix also drops KOTOBA_FAULT_LOG and
    // KOTOBA_FAULT_TIME.
    if (startsWith(text, "LD_PRELOAD=") || startsWith(text, "LC_") || startsWith(text, "LANG=") ||
        startsWith(text, "LANGUAGE=") || startsWith(text, "KOTOBA_FAULT")) {
      continue;
    }
    // Held back rather than copied, so that the child gets a single merged entry; 13 is the length
    // of the prefix.
    if (startsWith(text, "ASAN_OPTIONS=")) {
      asanOptions = text.substr(13);
      continue;
    }
    result.push_back(text);
  }
  result.push_back("LC_ALL=C.UTF-8");
  // The sanitizer runtime must come first among the libraries unless told otherwise.
  if (asanOptions.find("verify_asan_link_order") == std::string::npos) {
    // Options are separated by colons: detect_leaks=0 becomes
    // detect_leaks=0:verify_asan_link_order=0, while an empty value gets no leading colon.
    asanOptions += asanOptions.empty() ? "" : ":";
    asanOptions += "verify_asan_link_order=0";
  }
  result.push_back("ASAN_OPTIONS=" + asanOptions);
  if (options.preload) {
    result.push_back(std::string("LD_PRELOAD=") + KOTOBA_FAULT_SHIM_PATH);
    result.push_back("KOTOBA_FAULT_TIME=" + std::to_string(kFrozenSeconds));
  }
  // Added after the filter, so a fault plan of the run itself reaches the child.
  for (const std::string& entry : options.environment) result.push_back(entry);
  return result;
}

} // namespace

bool sanitized() {
  const char* flag = std::getenv("KOTOBA_SANITIZED");
  // An empty variable counts as unset and leaves the decision to the build.
  if (flag != nullptr && *flag != '\0') return std::strcmp(flag, "0") != 0;
  return kSanitizedBuild;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const ShimRunOptions& options) {
  testkit::RunOptions run;
  run.directory = options.directory;
  run.input = options.input;
  // The preload choice has no field of its own in the testkit options; it travels in this
  // environment.
  run.environment = childEnvironment(options);
  run.killAfterSeconds = options.killAfterSeconds;
  run.timeoutSeconds = options.timeoutSeconds;
  run.closedDescriptors = options.closedDescriptors;
  run.fileSizeLimit = options.fileSizeLimit;
  return testkit::runProgram(program, arguments, run);
}

std::string talkPath() { return KOTOBA_TALK_PATH; }
std::string seeddictPath() { return KOTOBA_SEEDDICT_PATH; }
std::string exclusionSourcePath() { return std::string(KOTOBA_SOURCE_DIR) + "/data/JYOGAI.TNG"; }

std::string utf8FromSjis(const std::string& sjis) {
  iconv_t converter = ::iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  // A Shift-JIS byte yields at most three UTF-8 bytes, as a half-width katakana does, so the
  // output always fits. For abc the buffer has 13 bytes, 10 stay unused, and the resize below
  // leaves 3.
  std::string result(sjis.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(sjis.data());
  std::size_t inLeft = sjis.size();
  char* out = result.data();
  std::size_t outLeft = result.size();
  const std::size_t converted = ::iconv(converter, &in, &inLeft, &out, &outLeft);
  ::iconv_close(converter);
  // Tested only after the converter is closed, so the throw does not leak it.
  if (converted == static_cast<std::size_t>(-1)) throw std::runtime_error("not Shift-JIS");
  result.resize(result.size() - outLeft);
  return result;
}

std::string utf8(const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); }

} // namespace robustness
