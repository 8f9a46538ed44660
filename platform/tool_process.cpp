#include "platform/tool_process.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <unistd.h>

namespace {

class DescriptorSink final : public ByteSink {
public:
  explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}

  int write(const char* bytes, int count) override {
    while (count > 0) {
      const ssize_t n = ::write(descriptor_, bytes, static_cast<size_t>(count));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      bytes += n;
      count -= static_cast<int>(n);
    }
    return 0;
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

TerminalEncoding processTerminalEncoding() {
  std::setlocale(LC_ALL, "");
  return terminalEncodingFor(::nl_langinfo(CODESET));
}

const char* environmentValue(const char* name) { return std::getenv(name); }

int enterFolder(const char* path) { return ::chdir(path) == 0 ? 0 : -1; }

int currentFolder(char* out, int capacity) {
  if (capacity < 2 || ::getcwd(out, static_cast<size_t>(capacity)) == nullptr) return -1;
  int length = 0;
  while (out[length] != '\0') ++length;
  return length;
}
