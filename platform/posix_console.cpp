// The Linux console behind the Console interface.
//
// Sent to the terminal (on standard error, fd 2): the screen's control sequences
// (console.cpp), only through writeControl; text through writeText, converted by
// ScreenEncoder, never carrying a control byte but backspace and CR LF.
//
// Raw keys (talk, when stdin is a terminal): cleared ECHO and ICANON (the editor echoes
// and edits itself), ISIG and IEXTEN (Ctrl-C is a key byte), ICRNL, INLCR and IGNCR
// (Enter arrives as CR), IXON and IXOFF (Ctrl-S and Ctrl-Q are keys), ISTRIP, BRKINT,
// PARMRK and INPCK (bytes pass as they are) and OPOST (CR LF is written explicitly).
// VMIN 1, VTIME 0.
// The previous mode is saved and put back at the end, on every catchable signal whose
// default action ends the process (kEndingSignals; then the signal is raised again with
// its default action, so the status is that signal's), and on SIGTSTP (the shell gets its
// mode back; SIGCONT brings raw mode back). A stop stops talk's whole process group, as
// vim does: a launcher shell that waits for talk stops with it, so the user's shell sees
// the job stopped and takes the terminal back. SIGPIPE and SIGXFSZ are ignored, so a closed
// console or a file size limit is a failed write, reported as such.
//
// Keys: the terminal's erase character (VERASE) becomes backspace 0x08, its kill and
// erase-word characters (VKILL, VWERASE) kKeyKillLine and kKeyEraseWord, and the
// sequences of its cursor and editing keys (KeySequenceScanner) keys of their own; a
// sequence begun and left without a byte for kSequenceWaitMs is text, byte by byte. From
// a pipe or a file every byte is text, and LF and CR LF are Enter. UTF-8 from the
// terminal becomes Shift-JIS (KeyDecoder).
//
// The screen (talk, when standard error is a terminal): SIGWINCH and SIGCONT write a
// byte into a self-pipe, and the key wait polls standard input and that pipe together,
// so readKey reports kScreenLost between two keys at once, without waiting for one and
// without losing one. The window size comes from TIOCGWINSZ. A window too small waits
// for a resize (the keys still read meanwhile) only while the keys come from
// the terminal. When standard error is not
// a terminal, talk's console writes a transcript: no control sequence, LF alone, and no
// empty line (a message's leading line feed would only make one).
//
// The ambiguous-width probe (talk, UTF-8, both ends a terminal): ① at row 1, column 1,
// then "\x1b[6n"; an answer of column 3 within kProbeWaitMs means the terminal draws
// such characters two columns wide. Keys typed meanwhile are kept, in order. An answer
// that comes after the wait, whole within one read, is taken out of the keys and still
// counts. KOTOBA_AMBIGUOUS_WIDTH=1 or 2 gives the answer instead, also with keys from a
// pipe, where no terminal can be asked.

#include "platform/process_console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console_codec.h"
#include "platform/key_sequence.h"
#include "platform/locale_encoding.h"
#include "platform/position_reply.h"
#include "platform/whole_transfer.h"

namespace {

constexpr int kInputFd = 0;
constexpr int kOutputFd = 2;
// Bytes of piped and line-mode input that are no key: the line feed a pipe's lines end
// in (Enter then, console.h), and the text-mode end-of-file mark.
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kEndOfFileByte = 0x1A;
constexpr int kProbeWaitMs = 200;
// A terminal sends a key's sequence in one write: a pause this long ends it.
constexpr int kSequenceWaitMs = 100;
// nextInputByte's answer when nothing came within its wait.
constexpr int kQuiet = -3;
constexpr ScreenSize kAssumedSize = {80, 24};

// The terminal of standard input, shared with the signal handlers.
struct TerminalState {
  bool isTerminal = false;             // standard input is a terminal
  struct termios saved {};             // its mode before raw mode, put back on every way out
  struct termios raw {};               // raw mode, put on again after a stop
  unsigned char eraseKey = 0x7F;       // its VERASE, read as backspace
  int killKey = -1;                    // its VKILL, read as kKeyKillLine; -1: none
  int eraseWordKey = -1;               // its VWERASE, read as kKeyEraseWord; -1: none
  volatile sig_atomic_t rawActive = 0; // raw mode is set (or being set): the handlers act
};

TerminalState terminal;

// The self-pipe of the screen's signals: written by the handlers, drained by the key wait.
int screenSignalPipe[2] = {-1, -1};

void noteScreenLost() {
  if (screenSignalPipe[1] < 0) return;
  const char byte = 1;
  (void)!::write(screenSignalPipe[1], &byte, 1); // a full pipe already says it
}

// True when at least one byte was waiting.
bool drainScreenSignals() {
  bool any = false;
  char bytes[64];
  while (::read(screenSignalPipe[0], bytes, sizeof bytes) > 0) any = true;
  return any;
}

// Console write failures are not reported: there is nowhere left to report them.
void writeToConsole(const char* bytes, int count) { writeAll(kOutputFd, bytes, count); }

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

// Real-time signals keep their default.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGSEGV,
                                  SIGBUS,  SIGFPE,  SIGILL,  SIGSYS,  SIGTRAP};

void onStop(int) {
  const int savedErrno = errno;
  restoreSavedMode();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stopOnly;
  sigemptyset(&stopOnly);
  sigaddset(&stopOnly, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);
  ::kill(0, SIGTSTP); // the group, this process included: stopped here until SIGCONT
  installHandler(SIGTSTP, onStop);
  applyRawMode();
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  applyRawMode();
  noteScreenLost(); // whatever ran meanwhile may have drawn over the screen
  errno = savedErrno;
}

void onWindowChange(int) {
  const int savedErrno = errno;
  noteScreenLost();
  errno = savedErrno;
}

void installHandler(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signalNumber, &action, nullptr);
}

long long monotonicMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

class ProcessConsole final : public Console {
public:
  ProcessConsole(KeyInput input, TerminalEncoding encoding, bool transcript)
      : input_(input), encoding_(encoding), transcript_(transcript), decoder_(encoding),
        encoder_(encoding) {}

  int readKey() override {
    for (;;) {
      if (queueHead_ < queueCount_) return queue_[queueHead_++];
      if (ended_) return kEndOfInput;
      // Only before a wait: the trail byte of a character typed whole is already here.
      if (rawHead_ == rawCount_) showHeldText();
      const int byte = nextInputByte(sequence_.holding() ? kSequenceWaitMs : -1);
      if (byte == kScreenLost) return kScreenLost;
      if (byte == kQuiet || byte < 0) takeSequenceBytes(0, true);
      if (byte == kQuiet) continue;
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
      writeToConsole(out_, transcript_ ? asTranscript(out_, n) : n);
      bytes += chunk;
      count -= chunk;
    }
  }

  void writeControl(const char* sequence) override {
    writeToConsole(out_, encoder_.endRun(out_, sizeof out_));
    if (transcript_) return;
    writeToConsole(sequence, SjisText::length(sequence));
  }

  bool drawsScreen() override { return !transcript_; }

  ScreenSize screenSize() override {
    struct winsize size {};
    if (::ioctl(kOutputFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
      return kAssumedSize;
    }
    return {size.ws_col, size.ws_row};
  }

  // Keys from a pipe or a file come whatever the window shows, and nobody may ever
  // resize it: the notice stands once, and talk goes on with the screen it has.
  bool waitsForResize() override { return screenSignalPipe[0] >= 0 && terminal.isTerminal; }

  // The answer KOTOBA_AMBIGUOUS_WIDTH gives, if it gives one; true then.
  bool takeForcedAmbiguousWidth() {
    const char* forced = std::getenv("KOTOBA_AMBIGUOUS_WIDTH");
    if (forced == nullptr || (std::strcmp(forced, "1") != 0 && std::strcmp(forced, "2") != 0)) {
      return false;
    }
    encoder_.setAmbiguousWide(forced[0] == '2');
    return true;
  }

  // Asks the terminal how wide it draws ①; see the top of this file.
  void probeAmbiguousWidth() {
    if (encoding_ != TerminalEncoding::utf8) return; // Shift-JIS: always two columns
    static constexpr char kProbe[] = "\x1b[1;1H\xe2\x91\xa0\x1b[6n"; // ① in UTF-8
    writeToConsole(kProbe, sizeof kProbe - 1);
    PositionReplyScanner scanner;
    const long long deadline = monotonicMs() + kProbeWaitMs;
    for (;;) {
      const long long left = deadline - monotonicMs();
      const int room = static_cast<int>(sizeof raw_) - rawCount_ - PositionReplyScanner::kMaxHeld;
      if (left <= 0 || room <= 0) break;
      struct pollfd ready {kInputFd, POLLIN, 0};
      const int n = ::poll(&ready, 1, static_cast<int>(left));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      unsigned char chunk[sizeof raw_];
      const ssize_t count = ::read(kInputFd, chunk, static_cast<size_t>(room));
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break; // the end of the input is met again by the first key read
      for (ssize_t i = 0; i < count; ++i) {
        rawCount_ += scanner.feed(chunk[i], raw_ + rawCount_);
      }
      if (scanner.answered()) break;
    }
    rawCount_ += scanner.release(raw_ + rawCount_);
    if (scanner.answered()) {
      takeProbeAnswer(scanner.column());
    } else {
      lateAnswerPossible_ = true;
    }
    writeToConsole("\x1b[1;1H  \x1b[1;1H", 14); // the probe erased
  }

private:
  static constexpr int kChunk = 256;

  void takeProbeAnswer(int column) { encoder_.setAmbiguousWide(column == 3); }

  // An answer that missed the probe's wait: taken out of the keys, and the screen,
  // drawn meanwhile with the guess, is drawn again for it.
  int removeLateAnswer(int count) {
    PositionReplyScanner scanner;
    unsigned char kept[sizeof raw_ + PositionReplyScanner::kMaxHeld + 1];
    int keptCount = 0;
    for (int i = 0; i < count; ++i) keptCount += scanner.feed(raw_[i], kept + keptCount);
    keptCount += scanner.release(kept + keptCount);
    if (!scanner.answered()) return count;
    lateAnswerPossible_ = false;
    takeProbeAnswer(scanner.column());
    noteScreenLost();
    for (int i = 0; i < keptCount; ++i) raw_[i] = kept[i];
    return keptCount;
  }

  // A transcript goes to a file: LF alone, and no empty line.
  int asTranscript(char* bytes, int count) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      const char byte = bytes[i];
      if (byte == '\r' || (byte == '\n' && atLineStart_)) continue;
      atLineStart_ = byte == '\n';
      bytes[kept++] = byte;
    }
    return kept;
  }

  // Everything echoed is on the screen before the next key is awaited.
  void showHeldText() { writeToConsole(out_, encoder_.flush(out_, sizeof out_)); }

  // The next byte from standard input; -1 at its end; kScreenLost when a screen
  // signal came first; kQuiet when none came within `waitMs` (-1: no limit).
  int nextInputByte(int waitMs) {
    while (rawHead_ == rawCount_) {
      const bool watchesScreen = screenSignalPipe[0] >= 0;
      if (watchesScreen || waitMs >= 0) {
        struct pollfd ready[2] = {{kInputFd, POLLIN, 0}, {screenSignalPipe[0], POLLIN, 0}};
        const int n = ::poll(ready, watchesScreen ? 2 : 1, waitMs);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return kQuiet;
        if (n > 0 && watchesScreen && (ready[1].revents & POLLIN) != 0 && drainScreenSignals()) {
          return kScreenLost;
        }
        if (n > 0 && ready[0].revents == 0) continue;
      }
      const ssize_t n = ::read(kInputFd, raw_, sizeof raw_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1; // end of the input, or the terminal hung up
      rawHead_ = 0;
      rawCount_ = lateAnswerPossible_ ? removeLateAnswer(static_cast<int>(n)) : static_cast<int>(n);
    }
    return raw_[rawHead_++];
  }

  // One byte read, as the input it came from wants it.
  void takeByte(unsigned char byte) {
    if (input_ == KeyInput::line) {
      takeAnswerByte(byte);
    } else if (terminal.isTerminal) {
      takeSequenceBytes(byte, false);
    } else {
      takePipedByte(byte);
    }
  }

  // seeddict's answer, in text mode: a carriage return is skipped, 0x1A ends the input.
  void takeAnswerByte(unsigned char byte) {
    if (byte == kKeyEnter) return;
    if (byte == kEndOfFileByte) {
      ended_ = true;
      return;
    }
    queueByte(byte);
  }

  // talk's lines from a file or a pipe: LF or CR LF ends a line, as Enter does.
  void takePipedByte(unsigned char byte) {
    const bool afterCarriageReturn = lastWasCarriageReturn_;
    lastWasCarriageReturn_ = byte == kKeyEnter;
    if (byte == kLineFeed) {
      if (afterCarriageReturn) return;
      byte = kKeyEnter;
    }
    takeKeyByte(byte);
  }

  // A byte from the terminal through the sequence scanner (or, `released`, what it holds):
  // the keys it makes are queued, its text bytes go on as key bytes.
  void takeSequenceBytes(unsigned char byte, bool released) {
    int keys[KeySequenceScanner::kMaxHeld + 1];
    const int count = released ? sequence_.release(keys) : sequence_.feed(byte, keys);
    for (int i = 0; i < count; ++i) {
      if (keys[i] > 0xFF) {
        decoder_.reset(); // a key breaks off a character begun
        queueByte(keys[i]);
      } else {
        takeTerminalByte(static_cast<unsigned char>(keys[i]));
      }
    }
  }

  // A text byte from the terminal, its erase, kill and erase-word characters read as keys.
  void takeTerminalByte(unsigned char byte) {
    if (byte == terminal.eraseKey) {
      takeKeyByte(kKeyBackspace);
    } else if (byte == terminal.killKey) {
      queueByte(kKeyKillLine);
    } else if (byte == terminal.eraseWordKey) {
      queueByte(kKeyEraseWord);
    } else {
      takeKeyByte(byte);
    }
  }

  // A key byte for talk, in the terminal's encoding: queued as Shift-JIS.
  void takeKeyByte(unsigned char byte) {
    unsigned char decoded[4];
    const int n = decoder_.feed(byte, decoded);
    for (int i = 0; i < n; ++i) queueByte(decoded[i]);
  }

  // A key byte, or a key (kKeyLeft and the rest).
  void queueByte(int key) {
    if (queueHead_ == queueCount_) queueHead_ = queueCount_ = 0;
    if (queueCount_ < kQueueSize) queue_[queueCount_++] = key;
  }

  KeyInput input_;                     // talk's keys or seeddict's answer
  TerminalEncoding encoding_;          // what the terminal speaks
  bool transcript_;                    // the screen is no terminal: a plain transcript
  bool atLineStart_ = true;            // the transcript's last byte was a line feed
  bool lateAnswerPossible_ = false;    // the probe's answer may still come among the keys
  KeyDecoder decoder_;                 // terminal bytes to Shift-JIS keys
  KeySequenceScanner sequence_;        // a terminal's key sequences told from its text
  ScreenEncoder encoder_;              // Shift-JIS text to terminal bytes
  bool ended_ = false;                 // the input has ended, for good
  bool lastWasCarriageReturn_ = false; // for piped lines: the LF of a CR LF is dropped
  unsigned char raw_[256];             // bytes read from standard input, not yet taken
  int rawHead_ = 0;                    // the next of them
  int rawCount_ = 0;                   // bytes in raw_
  static constexpr int kQueueSize = 2 * (KeySequenceScanner::kMaxHeld + 1);
  int queue_[kQueueSize];              // Shift-JIS key bytes and keys, not yet read
  int queueHead_ = 0;                  // the next of them
  int queueCount_ = 0;                 // bytes in queue_
  char out_[ScreenEncoder::encodedCapacity(kChunk)]; // terminal bytes on their way out
};

ProcessConsole* processConsole = nullptr;

// SIGWINCH and SIGCONT into the self-pipe, when the screen is a terminal.
void watchScreen() {
  if (screenSignalPipe[0] >= 0 || processConsole == nullptr || !processConsole->drawsScreen()) return;
  if (::isatty(kOutputFd) != 1 || ::pipe2(screenSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  installHandler(SIGWINCH, onWindowChange);
  installHandler(SIGCONT, onContinue);
}

} // namespace

Console& openProcessConsole(KeyInput input) {
  const TerminalEncoding encoding = processTerminalEncoding();
  ::signal(SIGPIPE, SIG_IGN); // a closed console must not end a write to the files
  ::signal(SIGXFSZ, SIG_IGN); // past a file size limit a write fails (EFBIG) instead
  terminal.isTerminal = ::isatty(kInputFd) == 1;
  if (terminal.isTerminal && ::tcgetattr(kInputFd, &terminal.saved) == 0) {
    const cc_t erase = terminal.saved.c_cc[VERASE];
    if (erase != _POSIX_VDISABLE) terminal.eraseKey = erase;
    const cc_t kill = terminal.saved.c_cc[VKILL];
    if (kill != _POSIX_VDISABLE && kill != erase) terminal.killKey = kill;
    const cc_t eraseWord = terminal.saved.c_cc[VWERASE];
    if (eraseWord != _POSIX_VDISABLE && eraseWord != erase && eraseWord != kill) {
      terminal.eraseWordKey = eraseWord;
    }
  }
  // talk's screen is a transcript when standard error is no terminal.
  const bool transcript = input == KeyInput::raw && ::isatty(kOutputFd) != 1;
  static ProcessConsole console(input, encoding, transcript);
  processConsole = &console;
  return console;
}

int startRawKeys() {
  watchScreen();
  const bool widthForced = processConsole != nullptr && processConsole->takeForcedAmbiguousWidth();
  if (!terminal.isTerminal) return 0;
  if (::tcgetattr(kInputFd, &terminal.saved) != 0) return -1;
  terminal.raw = terminal.saved;
  terminal.raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP |
                                                  BRKINT | PARMRK | INPCK);
  terminal.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  terminal.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  terminal.raw.c_cc[VMIN] = 1;
  terminal.raw.c_cc[VTIME] = 0;
  for (const int signalNumber : kEndingSignals) installHandler(signalNumber, onEndingSignal);
  installHandler(SIGTSTP, onStop);
  installHandler(SIGCONT, onContinue);
  terminal.rawActive = 1;
  if (::tcsetattr(kInputFd, TCSANOW, &terminal.raw) != 0) {
    terminal.rawActive = 0;
    return -1;
  }
  if (!widthForced && processConsole != nullptr && processConsole->drawsScreen() &&
      ::isatty(kOutputFd) == 1) {
    processConsole->probeAmbiguousWidth();
  }
  return 0;
}

void stopRawKeys() {
  restoreSavedMode();
  terminal.rawActive = 0;
}
