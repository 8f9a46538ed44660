#pragma once
// A Console for tests: keys come from a script, and everything written is recorded.
// `text` keeps what writeText received and `stream` the whole stream in order, with
// control sequences written as they were sent; `row` is the row the cursor was last
// placed on (the whole text when it never was), as the terminal would show it.

#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/input_row.h"

class ScriptedConsole : public Console {
public:
  // Keys as bytes, or as keys (key bytes and kKeyLeft and the rest).
  explicit ScriptedConsole(const std::string& keys = {}) { addKeys(keys); }
  explicit ScriptedConsole(std::vector<int> keys) : keys_(std::move(keys)) {}

  std::string text;   // the bytes of writeText only
  std::string stream; // writeText and writeControl together, in order
  InputRow row;       // the row the cursor was last placed on
  int keysRead = 0;

  void addKeys(const std::string& keys) {
    for (const char byte : keys) keys_.push_back(static_cast<unsigned char>(byte));
  }
  void addKeys(const std::vector<int>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }

  int readKey() override {
    if (position_ >= keys_.size()) return kEndOfInput;
    ++keysRead;
    return keys_[position_++];
  }
  void writeText(const char* bytes, int count) override {
    text.append(bytes, static_cast<std::size_t>(count));
    stream.append(bytes, static_cast<std::size_t>(count));
    row.write(bytes, count);
  }
  void writeControl(const char* sequence) override {
    stream += sequence;
    row.clear();
  }
  using Console::writeText;

private:
  std::vector<int> keys_;
  std::size_t position_ = 0;
};
