#pragma once
// The programs under test, the per-test directory they run in, and their data files.
// Paths are plain strings: see terminal_session.h for why <filesystem> is not used.

#include <string>
#include <vector>

#include "tests/e2e/terminal_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_folder.h"

namespace e2e {

// The frozen time of most runs: three in the afternoon, an hour with a greeting of its
// own, on an even second.
inline constexpr char kAfternoon[] = "2026-12-20 15:20:00";
// A second later: every pick of two choices (seconds mod 2) takes the second.
inline constexpr char kAfternoonSecondPick[] = "2026-12-20 15:20:01";

// The row of dashes that parts talk's screen.
inline const std::string kSeparatorRow(80, '-');

using testkit::fileExists;
using testkit::readFile;
using testkit::removeFile;
using testkit::ScratchFolder;
using testkit::writeFile;

Launch talkLaunch(const std::string& directory, const std::string& frozenTime = {});
Launch seeddictLaunch(const std::string& directory);

// The launch run outside a terminal: its standard input piped from `input`, in the same
// environment as in the terminal.
testkit::RunResult runPiped(const Launch& launch, const std::string& input);

// Runs the real seeddict in `directory` through a pipe (no question: no files there yet).
// Returns an empty text, or what went wrong together with what it said.
std::string seedDictionary(const std::string& directory);
// talk's screen, rows 1 to 21, with `reply` on the reply row and `input` on the input
// row (UTF-8, trailing spaces trimmed as TerminalSession::row gives them).
std::vector<std::string> screenRows(const std::string& reply, const std::string& input);

// The shipped exclusion list, or a small one of our own while none is shipped.
void installExclusionFile(const std::string& directory);

} // namespace e2e
