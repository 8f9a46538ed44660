#include "platform/tool_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system_reason.h"
#include "platform/whole_transfer.h"

namespace {

class DescriptorSink final : public ByteSink {
public:
  explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}

  int write(const char* bytes, int count) override {
    if (writeAll(descriptor_, bytes, count) == count) return 0;
    const char* reason = systemReason(errno);
    int length = 0;
    for (; reason[length] != '\0' && length + 1 < kFailureCapacity; ++length) {
      failure_[length] = reason[length];
    }
    failure_[length] = '\0';
    return -1;
  }
  const char* failure() const override { return failure_; }

private:
  static constexpr int kFailureCapacity = 96;
  int descriptor_;
  char failure_[kFailureCapacity] = {};
};

} // namespace

ByteSink& standardOutput() {
  static DescriptorSink sink(1);
  return sink;
}

ByteSink& standardError() {
  static DescriptorSink sink(2);
  return sink;
}

const char* environmentValue(const char* name) { return std::getenv(name); }

int enterFolder(const char* path, const char*& reason) {
  if (::chdir(path) == 0) return 0;
  reason = systemReason(errno);
  return errno == ENOENT ? kNoSuchFolder : -1;
}

int makeFolders(const char* path, const char*& reason) {
  char partial[4096];
  int length = 0;
  for (; path[length] != '\0'; ++length) {
    if (length + 1 >= static_cast<int>(sizeof partial)) {
      reason = systemReason(ENAMETOOLONG);
      return -1;
    }
    partial[length] = path[length];
  }
  partial[length] = '\0';
  // Each folder from the top, the whole path last; one already there is fine.
  for (int end = 1; end <= length; ++end) {
    if (end < length && partial[end] != '/') continue;
    const char kept = partial[end];
    partial[end] = '\0';
    const bool made = ::mkdir(partial, 0700) == 0 || errno == EEXIST;
    partial[end] = kept;
    if (!made) {
      reason = systemReason(errno);
      return -1;
    }
  }
  return 0;
}

int currentFolder(char* out, int capacity) {
  if (capacity < 2 || ::getcwd(out, static_cast<size_t>(capacity)) == nullptr) return -1;
  int length = 0;
  while (out[length] != '\0') ++length;
  return length;
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }
