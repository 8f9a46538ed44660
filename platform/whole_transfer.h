#pragma once
// Transfers the system may cut short, carried on until they are whole: a call cut by a
// signal (EINTR) is made again, and a partial one is continued from where it stopped,
// until the count is reached or the system moves no more (a call that fails, EAGAIN
// included, or one that moves no byte). Every loop of this kind in the platform layer
// is this one.

#include "platform/interrupted_call.h"

struct Transferred {
  int moved;   // the bytes transferred, `count` unless the system stopped short
  bool failed; // it stopped at a call that failed, and errno still says why
};

// `transfer(done)` makes one system call for the bytes from `done` on and returns its
// result.
template <typename Transfer>
Transferred transferWhole(int count, Transfer transfer) {
  int done = 0;
  while (done < count) {
    const auto n = retried([&] { return transfer(done); });
    if (n <= 0) return {done, n < 0};
    done += static_cast<int>(n);
  }
  return {done, false};
}

// Writes `count` bytes to the descriptor: the bytes written, fewer when the system
// stopped short.
int writeAll(int descriptor, const char* bytes, int count);
