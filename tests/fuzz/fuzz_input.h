#pragma once
// How the fuzz targets cut an input into the parts it stands for (files, keys): apart at
// "@@@@", which the seeds in corpus/ use too.

#include <cstddef>
#include <cstring>
#include <string>

inline constexpr char kSeparator[] = "@@@@";

// Cuts `body` at its first `count` - 1 separators into `parts`; the last part takes the
// rest, and a part the body does not reach stays empty.
inline void splitAtSeparators(const std::string& body, std::string* parts, int count) {
  std::size_t at = 0;
  for (int i = 0; i < count && at <= body.size(); ++i) {
    const std::size_t end = i == count - 1 ? std::string::npos : body.find(kSeparator, at);
    parts[i] = body.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) break;
    at = end + std::strlen(kSeparator);
  }
}
