#pragma once
// What a command of kotoba-memory is given once the command line is read: the values of
// its options (by the letter of each, as the table of commands names them) and its
// operands, in order.

struct CommandArguments {
  static constexpr int kOptionLetters = 128;

  const char* values[kOptionLetters] = {}; // an option's last value, "" for a flag; nullptr: not given
  int count = 0;                           // the operands
  const char* const* operands = nullptr; // the operands, in order
  const char* folderPath = nullptr; // the memory folder's absolute path, for init and folder

  bool given(char option) const { return value(option) != nullptr; }
  const char* value(char option) const {
    const auto letter = static_cast<unsigned char>(option);
    return letter < kOptionLetters ? values[letter] : nullptr;
  }
};
