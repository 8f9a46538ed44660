/*
 * Fills closed descriptors among 0 to 2 from /dev/null, going upwards because open returns the
 * lowest free number.
 */
#include "platform/standard_descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/interrupted_call.h"

int guardStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // EBADF alone means closed: with just 1 closed, 0 is skipped, open returns 1, and 2 is
    // skipped.
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one, since those below it are open.
    const int opened = retried([] { return ::open("/dev/null", O_RDWR); });
    if (opened == fd) continue;
    if (opened >= 0) ::close(opened);
    static constexpr char kMessage[] = "a standard stream is closed and /dev/null cannot be opened\n";
    if (::fcntl(2, F_GETFD) >= 0) {
      [[maybe_unused]] const ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
    }
    return -1;
  }
  return 0;
}
