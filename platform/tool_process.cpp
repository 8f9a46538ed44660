#include "platform/tool_process.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "platform/whole_transfer.h"

namespace {

class DescriptorSink final : public ByteSink {
public:
  explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}

  int write(const char* bytes, int count) override {
    return writeAll(descriptor_, bytes, count) < count ? -1 : 0;
  }

private:
  int descriptor_;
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

int enterFolder(const char* path) { return ::chdir(path) == 0 ? 0 : -1; }

int currentFolder(char* out, int capacity) {
  if (capacity < 2 || ::getcwd(out, static_cast<size_t>(capacity)) == nullptr) return -1;
  int length = 0;
  while (out[length] != '\0') ++length;
  return length;
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }
