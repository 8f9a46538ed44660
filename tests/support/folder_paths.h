#pragma once
// Paths of the in-memory file systems, which keep a folder's files under "FOLDER/NAME".

#include <cstddef>
#include <string>

// The folder that holds `path` ("." for a name of the current folder).
inline std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Whether `path` lies somewhere below `folder`.
inline bool isBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}
