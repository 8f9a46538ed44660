/*
 * Gives command-line tools raw output through two process-long sinks, each remembering its own
 * last failure, plus environment lookup and file-size signal handling.
 */
#include "platform/tool_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/system_reason.h"
#include "platform/whole_transfer.h"

namespace {

class DescriptorSink final : public ByteSink {
public:
  explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}

  int write(const char* bytes, int count) override {
    if (writeAll(descriptor_, bytes, count) == count) return 0;
    // A later successful write does not clear this text, so it counts only after a -1.
    failure_.noteSystem(errno);
    return -1;
  }
  const char* failure() const override { return failure_.text(); }

private:
  int descriptor_;        // written to, never closed here
  FailureReason failure_; // the last write's failure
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

// The setting is process-wide and kept across exec.
void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }
