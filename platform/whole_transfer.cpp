/*
 * Runs write(2) through the shared retry loop.
 */
#include "platform/whole_transfer.h"

#include <cstddef>
#include <unistd.h>

// A failed call shows only as a short count.
int writeAll(int descriptor, const char* bytes, int count) {
  return transferWhole(count, [&](int done) {
           return ::write(descriptor, bytes + done, static_cast<std::size_t>(count - done));
         })
      .moved;
}
