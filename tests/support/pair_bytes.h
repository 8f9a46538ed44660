#pragma once
// A memory's two files as bytes, read or put whole, for the tests that compare a memory or
// a backup with what it held before.

#include <ostream>
#include <string>

#include "tests/support/scratch_folder.h"

namespace testkit {

struct PairBytes {
  std::string sentences; // BUN.DAT
  std::string index;     // MATRIX.DAT
  bool operator==(const PairBytes&) const = default;
};
inline void PrintTo(const PairBytes& pair, std::ostream* out) {
  *out << pair.sentences.size() << "+" << pair.index.size() << " bytes";
}

// The pair in `folder`; a missing file reads as empty.
inline PairBytes pairIn(const std::string& folder) {
  return {readFile(folder + "/BUN.DAT"), readFile(folder + "/MATRIX.DAT")};
}
inline void putPairIn(const std::string& folder, const PairBytes& pair) {
  writeFile(folder + "/BUN.DAT", pair.sentences);
  writeFile(folder + "/MATRIX.DAT", pair.index);
}

} // namespace testkit
