#pragma once
// The process as a command-line tool sees it: its standard output and error as plain
// byte streams, the encoding of its terminal, its environment and its working folder.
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

// Makes `path` the current folder: 0; or, with `reason` the system's reason in English,
// kNoSuchFolder when there is nothing under that path, else -1.
inline constexpr int kNoSuchFolder = -2;
int enterFolder(const char* path, const char*& reason);

// Each missing folder of `path` made, mode 0700: 0 (also when they all exist); or -1 with
// `reason` the system's reason in English. Whether the last one is a folder, entering it
// tells.
int makeFolders(const char* path, const char*& reason);

// The current folder's absolute path with its NUL: its length, or -1.
int currentFolder(char* out, int capacity);

// A write past the file size limit (ulimit -f) fails with EFBIG, as any failed write,
// instead of killing the process by SIGXFSZ in the middle of it.
void ignoreFileSizeSignal();
