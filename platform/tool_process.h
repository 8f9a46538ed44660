#pragma once
// The process as a command-line tool sees it: its standard output and error as plain
// byte streams, the encoding of its terminal and its environment. (Its working folder,
// the memory folder, is the file system's: file_system.h.)
// (talk and seeddict speak through the Console instead.)

#include "platform/locale_encoding.h" // processTerminalEncoding, the encoding of its terminal

// Bytes out, unconverted.
class ByteSink {
public:
  // 0 when all `count` bytes were written, -1 otherwise.
  virtual int write(const char* bytes, int count) = 0;
  // Why the last write failed, in English; "" when it cannot be told.
  virtual const char* failure() const { return ""; }

protected:
  ~ByteSink() = default;
};

ByteSink& standardOutput();
ByteSink& standardError();

// The value of an environment variable, or nullptr when it is unset.
const char* environmentValue(const char* name);

// A write past the file size limit (ulimit -f) fails with EFBIG, as any failed write,
// instead of killing the process by SIGXFSZ in the middle of it.
void ignoreFileSizeSignal();
