/*
 * Feeds terminal input byte by byte through a PositionReplyScanner and checks that the first
 * complete cursor position reply, ESC [ row ; column R, is taken out and its column reported. All
 * other bytes must come back as keys, unchanged and in order. Each case runs on a fresh scanner:
 * every byte is fed, then the held ones are released, and only then are the answer and column
 * read.
 */
#include "platform/position_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Scanned {
  std::string keys;
  bool answered;
  int column;
};

// Feeds the pieces one after another; the wait ends after the last.
Scanned scan(const std::vector<std::string>& pieces) {
  PositionReplyScanner scanner;
  std::string keys;
  // One more than kMaxHeld, so that a byte that ends a failed match fits behind those held before
  // it.
  unsigned char out[PositionReplyScanner::kMaxHeld + 1];
  for (const std::string& piece : pieces) {
    for (const char byte : piece) {
      const int n = scanner.feed(static_cast<unsigned char>(byte), out);
      keys.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
    }
  }
  // A reply cut short is still held here; without this step "x ESC[1;" would give back only the
  // "x".
  const int n = scanner.release(out);
  keys.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  return {keys, scanner.answered(), scanner.column()};
}

TEST(PositionReply, TheAnswerIsTakenOutOfTheKeysInOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string keys;
    bool answered;
    int column;
  };
  // The length limit in numbers: ESC [ 1 ; is 4 bytes, and 11 zeros and "3R" make 17, still an
  // answer with column 3; a twelfth zero makes 18, and all come back as keys.
  const Case cases[] = {
      {"one column", {"\x1b[1;2R"}, "", true, 2},
      {"two columns", {"\x1b[1;3R"}, "", true, 3},
      {"in pieces", {"\x1b", "[", "12", ";", "3", "R"}, "", true, 3},
      {"keys before and after", {"ab\x1b[1;3Rcd"}, "abcd", true, 3},
      {"only the first answer", {"\x1b[1;3R\x1b[1;2R"}, "\x1b[1;2R", true, 3},
      {"an arrow key, then the answer", {"\x1b[A\x1b[1;2R"}, "\x1b[A", true, 2},
      {"ESC twice", {"\x1b\x1b[1;3R"}, "\x1b", true, 3},
      {"cut off by the end of the wait", {"x\x1b[1;"}, "x\x1b[1;", false, 0},
      {"no row", {"\x1b[;3R"}, "\x1b[;3R", false, 0},
      {"no column", {"\x1b[1;R"}, "\x1b[1;R", false, 0},
      {"a third number begun", {"\x1b[1;3;R"}, "\x1b[1;3;R", false, 0},
      {"two semicolons", {"\x1b[1;;3R"}, "\x1b[1;;3R", false, 0},
      {"ESC O", {"\x1bO1;3R"}, "\x1bO1;3R", false, 0},
      {"the longest answer held", {"\x1b[1;" + std::string(11, '0') + "3R"}, "", true, 3},
      {"one byte longer", {"\x1b[1;" + std::string(12, '0') + "3R"},
       "\x1b[1;" + std::string(12, '0') + "3R", false, 0},
      {"a long number", {"\x1b[1;" + std::string(20, '9') + "R"},
       "\x1b[1;" + std::string(20, '9') + "R", false, 0},
      {"no answer", {"ねこ"}, "ねこ", false, 0},
  };
  for (const Case& c : cases) {
    const Scanned scanned = scan(c.pieces);
    EXPECT_EQ(scanned.keys, c.keys) << c.what;
    EXPECT_EQ(scanned.answered, c.answered) << c.what;
    // Without an answer the column is not compared; the 0 in those rows is a filler.
    if (c.answered) {
      EXPECT_EQ(scanned.column, c.column) << c.what;
    }
  }
}

} // namespace
