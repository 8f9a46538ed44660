/*
 * Runs a program on a pty and mirrors its terminal traffic into an emulator, so that a test can
 * type, wait and look at the screen. The constructor feeds any earlier output, then forks the
 * job-control shell, which sends back first the program's pid and later its wait status. Nothing
 * is read in the background: output reaches the emulator and the transcript only while waitFor or
 * waitExit pumps the pty, so a screen query shows the state as of the last pump. The end of the
 * program comes through the report pipe, not through the pty, and is stored in ending_.
 */
#include "tests/e2e/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "tests/e2e/command_run.h"

namespace e2e {

namespace {

// The poll interval while waiting on something that shows no output (a mode change,
// a stop): short enough for quick tests, long enough not to spin.
constexpr int kPollSliceMs = 10;
// After the end, the pty may still hand over what was written just before it.
constexpr int kDrainQuietMs = 30;
// Caps the draining in waitExit, in case something keeps writing and the pty never falls quiet.
constexpr int kDrainLimitMs = 500;

// Monotonic, so a change of the wall clock cannot stretch or cut a timeout. 12 s and 345678901 ns
// give 12345.
long long nowMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The callers pass a positive remainder, so the last wait ends at the deadline: 500 ms left gives
// 10, 3 ms left gives 3.
int slice(long long leftMs) { return leftMs < kPollSliceMs ? static_cast<int>(leftMs) : kPollSliceMs; }

// Picks the sequence length by the size of the code, then puts six bits into each continuation
// byte. U+3042 takes the three-byte branch: 0xE0|3, 0x80|1, 0x80|2, that is E3 81 82.
void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}


// A write may take only part of the data or be interrupted by a signal; both continue with what is
// left.
bool writeAll(int fd, const void* data, size_t count) {
  const char* bytes = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// False also at end of file (read gives 0). That is how a shell that died before reporting is
// noticed.
bool readExactly(int fd, void* data, size_t count) {
  char* bytes = static_cast<char*>(data);
  while (count > 0) {
    const ssize_t n = ::read(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// The job-control shell: runs in the forked child, never returns.
[[noreturn]] void runShell(int slave, int input, int report, const std::string& directory,
                           char* const* arguments, char* const* environment) {
  if (::login_tty(slave) != 0) ::_exit(126); // new session, the pty as its terminal
  // login_tty has put the pty on 0, 1 and 2. Only standard input is replaced, so output still goes
  // to the terminal; this is also why the program later takes the terminal through descriptor 2.
  if (input >= 0) {
    ::dup2(input, 0);
    ::close(input);
  }
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  const pid_t program = ::fork();
  if (program < 0) ::_exit(126);
  // Child and shell both call setpgid, so the group exists whichever of them runs first. The child
  // must have it before it can make that group the foreground one.
  if (program == 0) {
    ::setpgid(0, 0);
    // Taking the terminal from the background needs SIGTTOU out of the way.
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(2, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    // A blocked signal mask survives execve, so it is emptied here; otherwise the program could
    // inherit blocked signals from the test runner.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(arguments[0], arguments, environment);
    // A failed exec shows up as this text on the screen and exit status 127, not as a startError,
    // because the shell reports the pid whether or not the exec works.
    const char message[] = "exec failed\r\n";
    (void)!::write(2, message, sizeof message - 1);
    ::_exit(127);
  }
  ::setpgid(program, program);
  // The pipe carries raw values in a fixed order: a pid_t now, read by start(), then an int, read
  // by readEnding(). Both sides must change together.
  writeAll(report, &program, sizeof program);
  int status = 0;
  // Without WUNTRACED, waitpid returns only when the program has ended, so a stop by SIGTSTP is
  // never reported as an ending.
  while (::waitpid(program, &status, 0) < 0) {
    if (errno != EINTR) ::_exit(126);
  }
  writeAll(report, &status, sizeof status);
  ::_exit(0);
}

} // namespace

std::vector<std::string> programEnvironment(const Launch& launch) {
  // Built from scratch rather than copied from the test runner, so its locale, time zone or TERM
  // cannot change results.
  std::vector<std::string> environment = {
      "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TZ=UTC", "TERM=xterm", "PATH=/usr/bin:/bin",
  };
  // libfaketime is preloaded ahead of a sanitizer runtime; ASan must be told to accept it.
  std::string asan = environmentValue("ASAN_OPTIONS");
  // Options are separated by colons: "a=1" becomes "a=1:verify_asan_link_order=0", and an empty
  // value gets no leading colon.
  environment.push_back("ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") +
                        "verify_asan_link_order=0");
  for (const char* name : {"UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (std::getenv(name) != nullptr) environment.push_back(std::string(name) + "=" + environmentValue(name));
  }
  if (!launch.frozenTime.empty()) {
    environment.push_back(std::string("LD_PRELOAD=") + KOTOBA_FAKETIME_LIBRARY);
    environment.push_back("FAKETIME=" + launch.frozenTime); // the absolute form stands still
    // Leaves the monotonic clock real, so timeouts that the program measures with it still elapse
    // while the date stands still.
    environment.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
  }
  return withEntries(environment, launch.environment);
}

std::ostream& operator<<(std::ostream& out, const Ending& ending) {
  switch (ending.kind) {
  case Ending::Kind::running: return out << "still running";
  case Ending::Kind::exited: return out << "exit status " << ending.value;
  case Ending::Kind::signaled: return out << "killed by signal " << ending.value;
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const Position& position) {
  return out << "row " << position.row << ", column " << position.column;
}

std::string sttyForm(const struct termios& mode) {
  char field[16];
  std::string text;
  std::snprintf(field, sizeof field, "%x:", mode.c_iflag);
  text += field;
  std::snprintf(field, sizeof field, "%x:", mode.c_oflag);
  text += field;
  std::snprintf(field, sizeof field, "%x:", mode.c_cflag);
  text += field;
  std::snprintf(field, sizeof field, "%x", mode.c_lflag);
  text += field;
  // All NCCS control characters are included, so equal strings mean equal flags and equal special
  // keys; the line speeds are not part of the text.
  for (int i = 0; i < NCCS; ++i) {
    std::snprintf(field, sizeof field, ":%x", mode.c_cc[i]);
    text += field;
  }
  return text;
}

bool isRawMode(const struct termios& mode) {
  return (mode.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

TerminalSession::TerminalSession(const Launch& launch)
    : rows_(launch.rows), columns_(launch.columns), emulatorAnswers_(launch.emulatorAnswers) {
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &TerminalSession::answer, this);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
  // Fed while master_ is still -1, so a position request in this earlier output gets no answer and
  // the program does not find a stray reply in its input.
  feed(launch.shownBefore.data(), launch.shownBefore.size());
  start(launch);
}

// Each failure sets startError_ and returns with programPid_ still -1. Descriptors already stored
// in members are left to the destructor; local ones are closed here.
void TerminalSession::start(const Launch& launch) {
  if (launch.arguments.empty()) {
    startError_ = "no program given";
    return;
  }
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    startError_ = std::string("openpty: ") + std::strerror(errno);
    return;
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  struct termios mode {};
  ::tcgetattr(slave_, &mode);
  // With IUTF8 the kernel's own line editing erases a whole multi-byte character. initialMode_ is
  // read back after the change, so it is the mode the program really starts with.
  mode.c_iflag |= IUTF8;
  ::tcsetattr(slave_, TCSANOW, &mode);
  ::tcgetattr(slave_, &initialMode_);

  int input = -1;
  if (launch.standardInput) {
    // The pipe is filled before the fork, when nobody reads yet, so a write beyond its capacity
    // would block forever; hence the size limit. The write end is closed before the fork too, so
    // the program sees end of file after the last byte.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
      startError_ = "pipe failed";
      return;
    }
    // Written at once: the tests' inputs fit into the pipe's buffer.
    const bool written = launch.standardInput->size() < 60000 &&
                         writeAll(pipeEnds[1], launch.standardInput->data(), launch.standardInput->size());
    ::close(pipeEnds[1]);
    input = pipeEnds[0];
    if (!written) {
      ::close(input);
      startError_ = "standard input too long for the pipe";
      return;
    }
  }
  // Close-on-exec keeps the program from holding the write end. Only the shell has it then, and
  // its death shows as end of file.
  int reportEnds[2];
  if (::pipe2(reportEnds, O_CLOEXEC) != 0) {
    startError_ = "pipe failed";
    if (input >= 0) ::close(input);
    return;
  }

  // Prepared before the fork, so the child has little left to do but system calls. The strings
  // must stay unchanged while the pointer arrays are in use.
  std::vector<std::string> arguments = launch.arguments;
  std::vector<std::string> environment = programEnvironment(launch);
  std::vector<char*> argumentPointers = pointersTo(arguments);
  std::vector<char*> environmentPointers = pointersTo(environment);
  const std::string directory = launch.workDirectory;

  // The slave descriptor that the child makes its terminal must not be the one the
  // parent keeps: login_tty closes what it is given.
  const int childSlave = ::dup(slave_);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  shellPid_ = ::fork();
  if (shellPid_ == 0) {
    ::close(master_);
    ::close(slave_);
    ::close(reportEnds[0]);
    runShell(childSlave, input, reportEnds[1], directory, argumentPointers.data(),
             environmentPointers.data());
  }
  ::close(childSlave);
  ::close(reportEnds[1]);
  if (input >= 0) ::close(input);
  // Stored before the fork result is checked, so the destructor closes it on that path as well.
  report_ = reportEnds[0];
  if (shellPid_ < 0) {
    startError_ = "fork failed";
    return;
  }
  struct pollfd ready {report_, POLLIN, 0};
  pid_t program = -1;
  // If login_tty or chdir fails, the shell exits without writing. The poll then wakes on the
  // hangup and the read fails, so the error comes at once and not after the timeout.
  if (::poll(&ready, 1, kDefaultTimeoutMs) != 1 ||
      !readExactly(report_, &program, sizeof program)) {
    startError_ = "the program did not start";
    return;
  }
  programPid_ = program;
}

TerminalSession::~TerminalSession() {
  // The test for a positive pid matters: kill with -1 would signal every process the user may
  // signal. Reading the ending afterwards gives the shell time to reap the program.
  if (programPid_ > 0 && ending_.kind == Ending::Kind::running) {
    ::kill(programPid_, SIGKILL);
    readEnding(2000);
  }
  if (shellPid_ > 0) {
    int status = 0;
    // Zero means the shell is still there, so it is killed and waited for; otherwise this call has
    // already reaped it and no zombie remains.
    if (::waitpid(shellPid_, &status, WNOHANG) == 0) {
      ::kill(shellPid_, SIGKILL);
      ::waitpid(shellPid_, &status, 0);
    }
  }
  for (int fd : {master_, slave_, report_}) {
    if (fd >= 0) ::close(fd);
  }
  if (vterm_ != nullptr) vterm_free(vterm_);
}

// The bytes pass through the line discipline as keys would: while ISIG is on, byte 3 becomes
// SIGINT; in raw mode the program reads it.
void TerminalSession::type(std::string_view bytes) {
  if (master_ >= 0) writeAll(master_, bytes.data(), bytes.size());
}

void TerminalSession::sendSignal(int signalNumber) {
  // Nothing is sent once the ending has been read, since the pid may by then belong to another
  // process.
  if (programPid_ > 0 && ending_.kind == Ending::Kind::running) ::kill(programPid_, signalNumber);
}

void TerminalSession::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
}

void TerminalSession::showOther(std::string_view bytes) { feed(bytes.data(), bytes.size()); }

// libvterm calls this from inside vterm_input_write, so replies go out while feed() is still
// handling the output that asked for them.
void TerminalSession::answer(const char* bytes, size_t count, void* session) {
  auto* self = static_cast<TerminalSession*>(session);
  if (self->emulatorAnswers_ && self->master_ >= 0) writeAll(self->master_, bytes, count);
}

void TerminalSession::feed(const char* bytes, size_t count) {
  if (count == 0) return;
  // The transcript also takes in the bytes of shownBefore and showOther, since they pass through
  // here too.
  transcript_.append(bytes, count);
  vterm_input_write(vterm_, bytes, count);
}

// Reads what the program wrote, waiting up to `wait` for the first byte.
void TerminalSession::pump(int waitMs) {
  if (master_ < 0) return;
  int timeout = waitMs < 0 ? 0 : waitMs;
  for (;;) {
    struct pollfd ready {master_, POLLIN, 0};
    const int n = ::poll(&ready, 1, timeout);
    // This process keeps slave_ open, so the master does not hang up when the program ends; an
    // idle pty simply times out here.
    if (n <= 0 || (ready.revents & POLLIN) == 0) return;
    char buffer[4096];
    const ssize_t count = ::read(master_, buffer, sizeof buffer);
    if (count <= 0) return;
    feed(buffer, static_cast<size_t>(count));
    // Only the first poll waits; later rounds take what is already there and return once the pty
    // is empty.
    timeout = 0;
  }
}

bool TerminalSession::waitFor(const std::function<bool()>& predicate, int timeoutMs) {
  const long long deadline = nowMs() + timeoutMs;
  for (;;) {
    // Pumping comes before the first test, so even a timeout of 0 checks the predicate once
    // against fresh output.
    pump(0);
    if (predicate()) return true;
    const long long left = deadline - nowMs();
    if (left <= 0) return false;
    pump(slice(left));
  }
}

bool TerminalSession::waitForRow(int rowNumber, std::string_view text, int timeoutMs) {
  return waitFor([&] { return row(rowNumber).find(text) != std::string::npos; }, timeoutMs);
}

bool TerminalSession::readEnding(int waitMs) {
  // The status is sent once, so a known ending is returned from ending_ and the pipe is not read
  // again.
  if (ending_.kind != Ending::Kind::running) return true;
  if (report_ < 0) return false;
  struct pollfd ready {report_, POLLIN, 0};
  if (::poll(&ready, 1, waitMs < 0 ? 0 : waitMs) != 1) return false;
  int status = 0;
  if (!readExactly(report_, &status, sizeof status)) {
    ending_ = Ending::signaled(SIGKILL); // the shell itself died: nothing better to say
    return true;
  }
  ending_ = WIFEXITED(status) ? Ending::exited(WEXITSTATUS(status))
                              : Ending::signaled(WTERMSIG(status));
  return true;
}

Ending TerminalSession::waitExit(int timeoutMs) {
  const long long deadline = nowMs() + timeoutMs;
  while (!readEnding(0)) {
    const long long left = deadline - nowMs();
    if (left <= 0) return ending_;
    // Pumping instead of sleeping keeps the pty's buffer from filling up; a program blocked on
    // output would never reach its end.
    pump(slice(left));
  }
  // Output written just before the end may still be on its way through the pty:
  // read until it has been quiet for a moment.
  const long long drainEnd = nowMs() + kDrainLimitMs;
  for (;;) {
    const size_t seen = transcript_.size();
    pump(kDrainQuietMs);
    // Stops after a pass that added nothing within 30 ms, or after about 500 ms in total.
    if (transcript_.size() == seen || nowMs() >= drainEnd) break;
  }
  return ending_;
}

std::string TerminalSession::row(int rowNumber) const {
  std::string text;
  for (int column = 0; column < columns_;) {
    VTermScreenCell cell {};
    vterm_screen_get_cell(screen_, VTermPos{rowNumber - 1, column}, &cell);
    // A cell never written has no character. It becomes a space so that later text keeps its
    // place; those at the end of the row are trimmed below.
    if (cell.chars[0] == 0) {
      text += ' ';
    } else {
      // A cell can hold a base character followed by combining ones; a zero ends the list.
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        appendUtf8(text, cell.chars[i]);
      }
    }
    // A wide character reports width 2, which skips its right half. The fallback to 1 keeps the
    // loop moving if the width is 0.
    column += cell.width > 0 ? cell.width : 1;
  }
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string TerminalSession::screen() const {
  std::ostringstream out;
  for (int r = 1; r <= rows_; ++r) out << (r < 10 ? " " : "") << r << "|" << row(r) << "\n";
  out << "cursor " << cursor() << "\n";
  return out.str();
}

std::string TerminalSession::cellText(int rowNumber, int column) const {
  VTermScreenCell cell {};
  vterm_screen_get_cell(screen_, VTermPos{rowNumber - 1, column - 1}, &cell);
  std::string text;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    appendUtf8(text, cell.chars[i]);
  }
  return text.empty() ? std::string(" ") : text;
}

int TerminalSession::cellWidth(int rowNumber, int column) const {
  VTermScreenCell cell {};
  vterm_screen_get_cell(screen_, VTermPos{rowNumber - 1, column - 1}, &cell);
  return cell.width;
}

Position TerminalSession::cursor() const {
  VTermPos position {};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  // libvterm counts from 0: its row 0, column 5 becomes row 1, column 6.
  return {position.row + 1, position.col + 1};
}

struct termios TerminalSession::mode() const {
  struct termios current {};
  if (slave_ >= 0) ::tcgetattr(slave_, &current);
  return current;
}

bool TerminalSession::isStopped() const {
  if (programPid_ <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(programPid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name stands in parentheses and may itself contain spaces or ")", so the last one
  // is searched. In "12 (a) b) T 1" the state is two characters after it. If the process is gone
  // the line is empty and the answer is false.
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

} // namespace e2e
