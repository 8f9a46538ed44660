#pragma once
// A system call made again while a signal cuts it short (EINTR): the one such loop of
// the platform layer outside the console, which waits on its own terms. Transfers that
// may also stop part way carry on in whole_transfer.h, on top of this.

#include <cerrno>

// `call()` makes one system call and returns its result, negative on failure.
template <typename Call>
auto retried(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}
