#pragma once
// Records as they must stand on disk, built by hand and independent of the program's own
// encoders: a test that compares files with these checks the format itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A sentence record: the text (at most 68 bytes), then zeros to 68 bytes.
inline std::string sentenceRecordBytes(std::string_view text) {
  std::string bytes(text.substr(0, 68));
  bytes.resize(68, '\0');
  return bytes;
}

// A word entry: 22 bytes of word and zeros, ten little-endian slots, four zero bytes.
inline std::string wordEntryBytes(std::string_view word, const std::vector<std::uint16_t>& numbers) {
  std::string bytes(word);
  bytes.resize(22, '\0');
  for (std::size_t slot = 0; slot < 10; ++slot) {
    const std::uint16_t n = slot < numbers.size() ? numbers[slot] : 0;
    bytes += static_cast<char>(n & 0xFF);
    bytes += static_cast<char>(n >> 8);
  }
  bytes.append(4, '\0');
  return bytes;
}

// The small pair the memory tool's tests start from: three sentences, two words.
inline std::string seedSentences() {
  return sentenceRecordBytes("こんにちは") + sentenceRecordBytes("そうね") +
         sentenceRecordBytes("うん");
}

inline std::string seedEntries() {
  return wordEntryBytes("はい", {1, 2}) + wordEntryBytes("こうた", {3});
}
