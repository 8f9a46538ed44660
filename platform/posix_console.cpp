// The Linux console behind the Console interface.
//
// Sent to the terminal (on standard error, fd 2): "\x1b[2J" (clear) and "\x1b[r;cH"
// (cursor to row r, column c), each only through writeControl; text through writeText,
// converted by ScreenEncoder, never carrying a control byte but backspace and CR LF.
//
// Raw keys (talk, when stdin is a terminal): cleared ECHO and ICANON (the editor echoes
// and edits itself), ISIG and IEXTEN (Ctrl-C is a key byte), ICRNL, INLCR and IGNCR
// (Enter arrives as CR), IXON and IXOFF (Ctrl-S and Ctrl-Q are keys), ISTRIP, BRKINT,
// PARMRK and INPCK (bytes pass as they are) and OPOST (CR LF is written explicitly).
// VMIN 1, VTIME 0.
// The previous mode is saved and put back at the end, on SIGTERM, SIGHUP, SIGINT and
// SIGQUIT (then the signal is raised again with its default action), and on SIGTSTP
// (the shell gets its mode back; SIGCONT brings raw mode back).
//
// Keys: the terminal's erase character (VERASE) becomes backspace 0x08. From a pipe or a
// file, LF and CR LF are Enter. UTF-8 from the terminal becomes Shift-JIS (KeyDecoder).

#include "platform/process_console.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console_codec.h"

namespace {

constexpr int kInputFd = 0;
constexpr int kOutputFd = 2;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kEndOfFileByte = 0x1A;

struct TerminalState {
  bool isTerminal = false;
  struct termios saved {};
  struct termios raw {};
  unsigned char eraseKey = 0x7F;
  volatile sig_atomic_t rawActive = 0;
};

TerminalState terminal;

void writeAll(const char* bytes, int count) {
  while (count > 0) {
    const ssize_t n = ::write(kOutputFd, bytes, static_cast<size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return; // console write failures are not reported
    bytes += n;
    count -= static_cast<int>(n);
  }
}

// Async-signal-safe: tcsetattr and the saved structure only.
void restoreSavedMode() {
  if (terminal.rawActive) ::tcsetattr(kInputFd, TCSANOW, &terminal.saved);
}

void applyRawMode() {
  if (terminal.rawActive) ::tcsetattr(kInputFd, TCSANOW, &terminal.raw);
}

void onEndingSignal(int signalNumber) {
  const int savedErrno = errno;
  restoreSavedMode();
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber); // delivered with its default action once this handler returns
  errno = savedErrno;
}

void installHandler(int signalNumber, void (*handler)(int));

void onStop(int) {
  const int savedErrno = errno;
  restoreSavedMode();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stopOnly;
  sigemptyset(&stopOnly);
  sigaddset(&stopOnly, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);
  ::raise(SIGTSTP); // stopped here until SIGCONT
  installHandler(SIGTSTP, onStop);
  applyRawMode();
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  applyRawMode();
  errno = savedErrno;
}

void installHandler(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signalNumber, &action, nullptr);
}

class ProcessConsole final : public Console {
public:
  ProcessConsole(KeyInput input, TerminalEncoding encoding)
      : input_(input), decoder_(encoding), encoder_(encoding) {}

  int readKey() override {
    for (;;) {
      if (queueHead_ < queueCount_) return queue_[queueHead_++];
      if (ended_) return kEndOfInput;
      showHeldText();
      const int byte = nextInputByte();
      if (byte < 0) {
        ended_ = true;
        decoder_.reset();
        continue;
      }
      takeByte(static_cast<unsigned char>(byte));
    }
  }

  void writeText(const char* bytes, int count) override {
    while (count > 0) {
      const int chunk = count < kChunk ? count : kChunk;
      const int n = encoder_.encode(bytes, chunk, out_, sizeof out_);
      writeAll(out_, n);
      bytes += chunk;
      count -= chunk;
    }
  }

  void writeControl(const char* sequence) override {
    writeAll(out_, encoder_.endRun(out_, sizeof out_));
    int count = 0;
    while (sequence[count] != '\0') ++count;
    writeAll(sequence, count);
  }

private:
  static constexpr int kChunk = 256;

  // Everything echoed is on the screen before the next key is awaited.
  void showHeldText() { writeAll(out_, encoder_.flush(out_, sizeof out_)); }

  int nextInputByte() {
    if (rawHead_ == rawCount_) {
      ssize_t n;
      do {
        n = ::read(kInputFd, raw_, sizeof raw_);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return -1; // end of the input, or the terminal hung up
      rawHead_ = 0;
      rawCount_ = static_cast<int>(n);
    }
    return raw_[rawHead_++];
  }

  void takeByte(unsigned char byte) {
    if (input_ == KeyInput::line) {
      if (byte == kCarriageReturn) return;
      if (byte == kEndOfFileByte) {
        ended_ = true;
        return;
      }
      queueByte(byte);
      return;
    }
    if (terminal.isTerminal) {
      if (byte == terminal.eraseKey) byte = kBackspace;
    } else {
      // From a file: LF or CR LF ends a line.
      const bool afterCarriageReturn = lastWasCarriageReturn_;
      lastWasCarriageReturn_ = byte == kCarriageReturn;
      if (byte == kLineFeed) {
        if (afterCarriageReturn) return;
        byte = kCarriageReturn;
      }
    }
    unsigned char decoded[4];
    const int n = decoder_.feed(byte, decoded);
    for (int i = 0; i < n; ++i) queueByte(decoded[i]);
  }

  void queueByte(unsigned char byte) {
    if (queueHead_ == queueCount_) queueHead_ = queueCount_ = 0;
    if (queueCount_ < static_cast<int>(sizeof queue_)) queue_[queueCount_++] = byte;
  }

  KeyInput input_;
  KeyDecoder decoder_;
  ScreenEncoder encoder_;
  bool ended_ = false;
  bool lastWasCarriageReturn_ = false;
  unsigned char raw_[256];
  int rawHead_ = 0;
  int rawCount_ = 0;
  unsigned char queue_[16];
  int queueHead_ = 0;
  int queueCount_ = 0;
  char out_[ScreenEncoder::encodedCapacity(kChunk)];
};

} // namespace

Console& openProcessConsole(KeyInput input) {
  std::setlocale(LC_ALL, "");
  ::signal(SIGPIPE, SIG_IGN); // a closed console must not end a write to the files
  terminal.isTerminal = ::isatty(kInputFd) == 1;
  if (terminal.isTerminal && ::tcgetattr(kInputFd, &terminal.saved) == 0) {
    const cc_t erase = terminal.saved.c_cc[VERASE];
    if (erase != _POSIX_VDISABLE) terminal.eraseKey = erase;
  }
  static ProcessConsole console(input, terminalEncodingFor(::nl_langinfo(CODESET)));
  return console;
}

int startRawKeys() {
  if (!terminal.isTerminal) return 0;
  if (::tcgetattr(kInputFd, &terminal.saved) != 0) return -1;
  terminal.raw = terminal.saved;
  terminal.raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP |
                                                  BRKINT | PARMRK | INPCK);
  terminal.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  terminal.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  terminal.raw.c_cc[VMIN] = 1;
  terminal.raw.c_cc[VTIME] = 0;
  installHandler(SIGTERM, onEndingSignal);
  installHandler(SIGHUP, onEndingSignal);
  installHandler(SIGINT, onEndingSignal);
  installHandler(SIGQUIT, onEndingSignal);
  installHandler(SIGTSTP, onStop);
  installHandler(SIGCONT, onContinue);
  terminal.rawActive = 1;
  if (::tcsetattr(kInputFd, TCSANOW, &terminal.raw) != 0) {
    terminal.rawActive = 0;
    return -1;
  }
  return 0;
}

void stopRawKeys() {
  restoreSavedMode();
  terminal.rawActive = 0;
}
