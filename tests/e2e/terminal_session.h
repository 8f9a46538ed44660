#pragma once
// A real program in a pseudo-terminal, read through a real terminal emulator.
//
// TerminalSession opens a pty, 80x24 unless asked otherwise (default line discipline
// plus IUTF8, VERASE DEL, as a UTF-8 terminal has it), and starts the program behind a
// tiny job-control shell of our own: the forked child becomes the session leader with
// the pty as its controlling terminal, and forks the program into a process group of
// its own that it makes the terminal's foreground group, just as an interactive shell
// does. So the program can be stopped by SIGTSTP (its process group is not orphaned)
// and signals go to the program alone. The shell reports the program's pid and its wait
// status through a pipe.
//
// Everything the program writes is fed into libvterm; rows, cells and the cursor are
// read from there, counted from 1. What libvterm answers (a cursor position request)
// goes back to the program as a terminal's answer would, unless the test answers
// itself. The parent keeps its own descriptor of the pty's slave side, so the terminal
// mode (as `stty -g` shows it) can be read at any time, also after the program has
// ended. Every wait has a timeout; the destructor kills whatever is still running.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// Timeouts in milliseconds. (<chrono> and <filesystem> cannot be used here: their texts
// have no Shift-JIS form in the execution character set of every target.)
inline constexpr int kDefaultTimeoutMs = 5000;

// Every target is compiled with a Shift-JIS execution charset: UTF-8 texts are written
// as u8 literals and turned into plain bytes here.
inline std::string utf8(std::u8string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

struct Launch {
  std::vector<std::string> arguments; // arguments[0] is the program's path
  std::string workDirectory;
  std::string frozenTime;              // "YYYY-MM-DD hh:mm:ss" under libfaketime; empty: real clock
  std::optional<std::string> standardInput; // bytes through a pipe; none: the terminal
  std::string shownBefore;             // fed to the emulator first, as earlier output
  std::vector<std::string> environment; // NAME=value, added to (or replacing) the usual ones
  int rows = 24;
  int columns = 80;
  bool emulatorAnswers = true;          // false: the test answers position requests itself
};

// The whole environment of a launched program: a UTF-8 locale, UTC, an xterm, and
// libfaketime when the launch freezes the clock.
std::vector<std::string> programEnvironment(const Launch& launch);

// How the program ended, as waitpid tells it.
struct Ending {
  enum class Kind { running, exited, signaled };
  Kind kind = Kind::running;
  int value = 0;
  static Ending exited(int code) { return {Kind::exited, code}; }
  static Ending signaled(int signal) { return {Kind::signaled, signal}; }
  bool operator==(const Ending&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Ending& ending);

// The termios fields in the form of `stty -g`: iflag:oflag:cflag:lflag:cc...
std::string sttyForm(const struct termios& mode);
// ICANON, ECHO and ISIG all off: keys arrive one by one, unechoed, Ctrl-C as a byte.
bool isRawMode(const struct termios& mode);

struct Position {
  int row;
  int column;
  bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Position& position);

class TerminalSession {
public:
  static constexpr int kRows = 24;
  static constexpr int kColumns = 80;

  explicit TerminalSession(const Launch& launch);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Empty when the program runs; otherwise why it could not be started.
  const std::string& startError() const { return startError_; }
  pid_t pid() const { return programPid_; }

  void type(std::string_view bytes);
  void sendSignal(int signalNumber);
  // A new window size, as a terminal's window resized by its user: the emulator and the
  // pty change (the kernel sends SIGWINCH to the program).
  void resize(int rows, int columns);
  // Output of someone else (a shell while the program is stopped), shown by the emulator.
  void showOther(std::string_view bytes);
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Reads the program's output until the predicate holds; false after the timeout.
  bool waitFor(const std::function<bool()>& predicate, int timeoutMs = kDefaultTimeoutMs);
  bool waitForRow(int row, std::string_view text, int timeoutMs = kDefaultTimeoutMs); // row contains text
  // The program's end, with its output read to the last byte; Kind::running on timeout.
  Ending waitExit(int timeoutMs = kDefaultTimeoutMs);

  // Row text in UTF-8, trailing spaces trimmed, a wide character once.
  std::string row(int row) const;
  // The whole screen, for failure messages.
  std::string screen() const;
  std::string cellText(int row, int column) const;
  int cellWidth(int row, int column) const;
  Position cursor() const;
  // Every byte the program wrote to the terminal.
  const std::string& transcript() const { return transcript_; }

  struct termios mode() const;
  const struct termios& initialMode() const { return initialMode_; }
  bool isStopped() const; // the program is stopped (state T)

private:
  void start(const Launch& launch);
  void pump(int waitMs);
  void feed(const char* bytes, size_t count);
  static void answer(const char* bytes, size_t count, void* session);
  bool readEnding(int waitMs);

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  int slave_ = -1;
  int report_ = -1; // the job-control shell's pipe: pid, then wait status
  pid_t shellPid_ = -1;
  pid_t programPid_ = -1;
  int rows_ = kRows;
  int columns_ = kColumns;
  bool emulatorAnswers_ = true;
  Ending ending_;
  std::string transcript_;
  std::string startError_;
  struct termios initialMode_ {};
};

} // namespace e2e
