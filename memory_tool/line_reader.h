#pragma once
// The lines of a text file through one fixed buffer, each handed out whole.

#include <cstdint>

class FileSystem;

// The longest line a LineReader hands out.
inline constexpr int kMaxLineLength = 4096;

class LineReader {
public:
  // From the start of the open file `handle`.
  void start(FileSystem& fileSystem, int handle);

  // 1 with the next line (without its LF) in line/length; 2 with a last line that has no
  // LF; 0 at the end; -1 on a read failure; -2 for a line longer than kMaxLineLength.
  int next(const char*& line, int& length);

private:
  static constexpr int kReadBufferSize = 64 * 1024;

  int fill();

  FileSystem* fileSystem_ = nullptr; // where the file is
  int handle_ = -1; // the file, open for reading
  std::int64_t offset_ = 0; // of the file, where the next read starts
  bool ended_ = false;      // a read came back empty: the file has no more
  int start_ = 0;           // the first byte of the line being read
  int scanned_ = 0;         // bytes before this hold no LF of that line
  int filled_ = 0;          // bytes of buffer_ read from the file
  char buffer_[kReadBufferSize]; // the bytes read, lines handed out from it
};
