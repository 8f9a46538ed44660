#pragma once
// A Console for tests: keys come from a script, and everything written is recorded.
// `text` keeps what writeText received and `screen` the whole stream in order, with
// control sequences written as they were sent.

#include <string>

#include "platform/console.h"

class ScriptedConsole : public Console {
public:
  explicit ScriptedConsole(std::string keys = {}) : keys_(std::move(keys)) {}

  std::string text;   // the bytes of writeText only
  std::string stream; // writeText and writeControl together, in order
  int keysRead = 0;

  void addKeys(const std::string& keys) { keys_ += keys; }

  int readKey() override {
    if (position_ >= keys_.size()) return kEndOfInput;
    ++keysRead;
    return static_cast<unsigned char>(keys_[position_++]);
  }
  void writeText(const char* bytes, int count) override {
    text.append(bytes, static_cast<std::size_t>(count));
    stream.append(bytes, static_cast<std::size_t>(count));
  }
  void writeControl(const char* sequence) override { stream += sequence; }
  using Console::writeText;

private:
  std::string keys_;
  std::size_t position_ = 0;
};
