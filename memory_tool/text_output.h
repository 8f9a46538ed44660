#pragma once
// Text written through one fixed buffer: a listing of a million lines costs a few
// hundred write requests, and memory stays the same whatever the size of the files.

#include <cstdint>

class ByteSink;

inline constexpr int kTextOutputBufferSize = 64 * 1024;

class TextOutput {
public:
  explicit TextOutput(ByteSink& sink) : sink_(sink) {}
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  void put(char byte) {
    if (count_ == kTextOutputBufferSize) flush();
    buffer_[count_++] = byte;
  }
  void put(const char* bytes, int count);
  void put(const char* text); // NUL-terminated
  void putNumber(std::int64_t value);
  // "HH", upper-case hex.
  void putHexByte(unsigned char byte);
  // "\xHH".
  void putEscapedByte(unsigned char byte);

  // Writes what is buffered. false once any write has failed (and from then on).
  bool flush();
  bool failed() const { return failed_; }
  const char* failure() const; // why, once failed
  // Drops what is buffered and forgets a failure: the output starts afresh.
  void reset() {
    count_ = 0;
    failed_ = false;
  }

private:
  ByteSink& sink_; // where the text goes
  bool failed_ = false; // a write to the sink failed; nothing more is written
  int count_ = 0; // bytes of buffer_ not written yet
  char buffer_[kTextOutputBufferSize]; // the text put since the last write
};
