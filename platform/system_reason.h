#pragma once
// Why a system call failed, in the C locale's words: the messages around it are English,
// and stay English whatever the user's locale.

// The reason for `number` (an errno value), "unknown error" when the system has none.
// Valid until the next call; errno is left as it was.
const char* systemReason(int number);

// The reason for the last failure, kept for whoever asks after it (a file system's
// lastFailure, a stream's failure): cut to fit, "" before any failure.
class FailureReason {
public:
  static constexpr int kCapacity = 96;
  void note(const char* reason);
  void noteSystem(int number) { note(systemReason(number)); }
  const char* text() const { return text_; }

private:
  char text_[kCapacity] = {}; // the reason, terminated
};
