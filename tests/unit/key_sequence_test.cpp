/*
 * Checks how a KeySequenceScanner turns terminal bytes into key codes, and which bytes it hands
 * back as text. The two table tests go through scan(), which feeds a fresh scanner byte by byte,
 * releases what is still held and writes the result as one string, with keys as names in angle
 * brackets. One table holds sequences that are recognized, some of them giving no key; the other
 * mostly holds broken, cut or overlong ones that must come back byte for byte. The last test
 * drives the scanner directly, to see what it holds between two bytes.
 */
#include "platform/key_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"

namespace {

// What the scanner makes of `bytes` fed one by one, the held rest released at the end
// (a quiet wait): text bytes as themselves, keys by name.
std::string scan(const std::string& bytes) {
  KeySequenceScanner scanner;
  std::vector<int> keys;
  // One call can hand back all held bytes and the one just fed, hence the extra element.
  int out[KeySequenceScanner::kMaxHeld + 1];
  for (const char byte : bytes) {
    // Where char is signed, a byte such as 0x82 would be negative without this cast. A result of 0
    // appends nothing below.
    const int n = scanner.feed(static_cast<unsigned char>(byte), out);
    keys.insert(keys.end(), out, out + n);
  }
  // Without this, a lone ESC or a cut sequence at the end of the input would be missing from the
  // result.
  const int n = scanner.release(out);
  keys.insert(keys.end(), out, out + n);
  std::string named;
  for (const int key : keys) {
    switch (key) {
    case kKeyLeft: named += "<left>"; break;
    case kKeyRight: named += "<right>"; break;
    case kKeyUp: named += "<up>"; break;
    case kKeyDown: named += "<down>"; break;
    case kKeyHome: named += "<home>"; break;
    case kKeyEnd: named += "<end>"; break;
    case kKeyDelete: named += "<delete>"; break;
    case kKeyWordLeft: named += "<word-left>"; break;
    case kKeyWordRight: named += "<word-right>"; break;
    // A key code without a case above would be cut to one char here and pass for text.
    default: named += static_cast<char>(key); break;
    }
  }
  return named;
}

struct SequenceCase {
  const char* what;
  std::string bytes;
  std::string keys;
};

TEST(KeySequences, EachFormOfEachKey) {
  // The longest case has 2 + 13 + 2 = 17 bytes; its leading zeros leave the parameter at 3, so it
  // is still Delete.
  const SequenceCase cases[] = {
      {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "<up><down><right><left>"},
      {"application arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", "<up><down><right><left>"},
      {"Home and End, CSI and SS3", "\x1b[H\x1b[F\x1bOH\x1bOF", "<home><end><home><end>"},
      {"tmux Home and End", "\x1b[1~\x1b[4~", "<home><end>"},
      {"rxvt Home and End", "\x1b[7~\x1b[8~", "<home><end>"},
      {"Delete", "\x1b[3~", "<delete>"},
      {"Shift and Ctrl Delete", "\x1b[3;2~\x1b[3;5~", "<delete><delete>"},
      {"rxvt finals", "\x1b[3$\x1b[3^\x1b[7^\x1b[8@", "<delete><delete><home><end>"},
      {"Shift, Alt and Shift-Alt arrows act as plain",
       "\x1b[1;2A\x1b[1;3B\x1b[1;4C\x1b[1;2D", "<up><down><right><left>"},
      {"Ctrl-Left and Ctrl-Right move by word", "\x1b[1;5D\x1b[1;5C", "<word-left><word-right>"},
      {"Ctrl-Shift and Ctrl-Alt too", "\x1b[1;6D\x1b[1;7C", "<word-left><word-right>"},
      {"Ctrl-Up is Up", "\x1b[1;5A", "<up>"},
      {"an old xterm's lone modifier", "\x1b[5D\x1bO5C", "<word-left><word-right>"},
      {"rxvt Shift arrows", "\x1b[a\x1b[d", "<up><left>"},
      {"rxvt Ctrl arrows", "\x1bOd\x1bOc\x1bOa", "<word-left><word-right><up>"},
      {"rxvt Alt arrows", "\x1b\x1b[D\x1b\x1bOC", "<left><right>"},
      {"modified Home and End", "\x1b[1;5H\x1b[1;2F", "<home><end>"},
      {"Insert and Page Up and Down give nothing", "\x1b[2~\x1b[5~\x1b[6~\x1b[5;5~", ""},
      {"function keys give nothing", "\x1bOP\x1bOS\x1b[15~\x1b[24;2~\x1b[1;2P", ""},
      {"the Linux console's F1-F5 give nothing", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", ""},
      {"keypad 5 and Shift-Tab give nothing", "\x1b[E\x1b[Z", ""},
      {"an unknown sequence gives nothing", "\x1b[?1;2x", ""},
      {"text around keys", "a\x1b[Db", "a<left>b"},
      {"the most bytes a sequence may hold", "\x1b[" + std::string(13, '0') + "3~", "<delete>"},
  };
  for (const SequenceCase& c : cases) EXPECT_EQ(scan(c.bytes), c.keys) << c.what;
}

TEST(KeySequences, WhatIsNoSequenceIsText) {
  // Fourteen zeros make 18 bytes, one too many, so all of them return as text. "\x1b" "a" is split
  // because the hex escape would otherwise take in the a.
  const SequenceCase cases[] = {
      {"a lone ESC, released", "\x1b", "\x1b"},
      {"ESC and a letter (Alt-a)", "\x1b" "a", "\x1b" "a"},
      {"ESC and Enter", "\x1b\r", "\x1b\r"},
      {"ESC ESC and a letter", "\x1b\x1bx", "\x1b\x1bx"},
      {"ESC before a key", "\x1b\x1b[A", "<up>"},
      {"three ESC before a key", "\x1b\x1b\x1b[A", "\x1b<up>"},
      {"a CSI cut at its end", "\x1b[1;", "\x1b[1;"},
      {"ESC O cut", "\x1bO", "\x1bO"},
      {"a CSI broken by a control byte", "\x1b[1\r", "\x1b[1\r"},
      {"a CSI broken by a new ESC", "\x1b[1\x1b[C", "\x1b[1<right>"},
      {"a CSI broken by Shift-JIS", "\x1b[\x82\xa0", "\x1b[\x82\xa0"},
      {"the Linux form broken off", "\x1b[[1", "\x1b[[1"},
      {"the Linux form cut", "\x1b[[", "\x1b[["},
      {"too many parameters", "\x1b[" + std::string(20, '1') + "~", "\x1b[" + std::string(20, '1') + "~"},
      {"one byte more than may be held", "\x1b[" + std::string(14, '0') + "3~",
       "\x1b[" + std::string(14, '0') + "3~"},
  };
  for (const SequenceCase& c : cases) EXPECT_EQ(scan(c.bytes), c.keys) << c.what;
}

// Pieces of any size make the same keys: the scanner holds what may still be a key.
TEST(KeySequences, HoldsWhatMayStillBecomeAKey) {
  KeySequenceScanner scanner;
  int out[KeySequenceScanner::kMaxHeld + 1];
  for (const char byte : std::string("\x1b[1;5")) {
    EXPECT_EQ(scanner.feed(static_cast<unsigned char>(byte), out), 0);
    EXPECT_TRUE(scanner.holding());
  }
  // ASSERT, since out[0] means something only when a key was written.
  ASSERT_EQ(scanner.feed('D', out), 1);
  EXPECT_EQ(out[0], kKeyWordLeft);
  EXPECT_FALSE(scanner.holding());
  // The finished key used up the held bytes, so none may reappear as text.
  EXPECT_EQ(scanner.release(out), 0);
}

} // namespace
