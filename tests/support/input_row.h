#pragma once
// The input row as a terminal keeps it, rebuilt from what was written to it: a byte one
// column, "\b" one column back.

#include <cstddef>
#include <string>

class InputRow {
public:
  void write(const char* bytes, int count) {
    for (int i = 0; i < count; ++i) {
      if (bytes[i] == '\b') {
        if (cursor_ > 0) {
          --cursor_;
        } else {
          ++stepsPastStart_;
        }
        continue;
      }
      if (cursor_ == columns_.size()) columns_ += ' ';
      columns_[cursor_++] = bytes[i];
    }
  }
  void clear() {
    columns_.clear();
    cursor_ = 0;
  }

  // Every column written, blanks included.
  const std::string& columns() const { return columns_; }
  // The row without the blanks after its text.
  std::string shown() const { return columns_.substr(0, columns_.find_last_not_of(' ') + 1); }
  // The terminal's cursor, as a column from the row's start (0 the first).
  std::size_t cursor() const { return cursor_; }
  // How often "\b" came at the first column, where a terminal stays.
  int stepsPastStart() const { return stepsPastStart_; }

private:
  std::string columns_;
  std::size_t cursor_ = 0;
  int stepsPastStart_ = 0;
};
