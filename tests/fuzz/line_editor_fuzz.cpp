// editLine on arbitrary key streams, line after line until the keys run out. The buffer
// has exactly limit + 1 bytes, so a write past it is a sanitizer report.
//
// The console rebuilds the line from the echo alone: a one-byte write adds that byte,
// "\b \b" takes the last one away. Checked:
//  1. every write is one echoed byte or "\b \b"; nothing is erased from an empty line and
//     the echoed line never holds more than `limit` bytes; no NUL is ever echoed;
//  2. per key: Backspace erases nothing (only on an empty line), one byte, or two when
//     they are a lead and a trail byte; any other key adds at most one byte, itself; a
//     lead byte that would take the last place adds nothing, and the key after it is
//     dropped unseen (it was that character's second byte);
//  3. the result is 0 to limit, the text has no NUL before it and a NUL at it, and it is
//     the echoed line; Enter erases nothing but a lead byte alone at the end (a character
//     cut off), and that from the row too;
//  4. Ctrl-L redraws the screen once (a clear, the input row blanked, the line written
//     whole after the cursor is put at its start) and leaves the line as it was; nothing
//     but Ctrl-L moves the cursor.
// With the header's 0x40 bit, 0xFF (no Shift-JIS byte) followed by n is the editing key
// kKeyLeft + n % 11 instead, and the check is of the row: before every key it shows the
// line the buffer holds, and nothing after it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/console.h"
#include "talk/line_editor.h"
#include "talk/screen.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/input_row.h"

namespace {

class EchoConsole : public Console {
public:
  EchoConsole(const std::uint8_t* keys, std::size_t count, int limit, bool editingKeys)
      : keys_(keys), count_(count), limit_(limit), editingKeys_(editingKeys) {}

  const char* buffer = nullptr; // the editor's line, NUL-ended at its count

  bool keysLeft() const { return position_ < count_; }
  const std::string& echoed() const { return line_; }
  void startLine() {
    row_.clear();
    line_.clear();
    lastKey_ = kEndOfInput;
    swallowed_ = false;
  }

  int readKey() override {
    if (editingKeys_) return nextEditingKey();
    checkLastKey();
    sizeBefore_ = line_.size();
    lineBefore_ = line_;
    pushes_ = 0;
    pops_ = 0;
    redraws_ = 0;
    lastKey_ = position_ < count_ ? keys_[position_++] : kEndOfInput;
    return lastKey_;
  }

  void writeText(const char* bytes, int count) override {
    if (editingKeys_) {
      writeRow(bytes, count);
      return;
    }
    if (redraw_ == Redraw::line) {
      line_.assign(bytes, static_cast<std::size_t>(count));
      redraw_ = Redraw::none;
      ++redraws_;
      return;
    }
    if (redraw_ != Redraw::none) return; // the fixed rows and the reply
    if (count == 3 && std::memcmp(bytes, "\b \b", 3) == 0) {
      FUZZ_CHECK(!line_.empty());
      line_.pop_back();
      ++pops_;
      return;
    }
    FUZZ_CHECK(count == 1);
    FUZZ_CHECK(bytes[0] != '\0');
    line_ += bytes[0];
    ++pushes_;
    FUZZ_CHECK(static_cast<int>(line_.size()) <= limit_);
  }

  void writeControl(const char* sequence) override {
    if (editingKeys_ && std::strcmp(sequence, "\x1b[2J") == 0) {
      redraw_ = Redraw::fixedRows;
    } else if (std::strcmp(sequence, "\x1b[2J") == 0) {
      FUZZ_CHECK(lastKey_ == kKeyRedraw && redraw_ == Redraw::none);
      redraw_ = Redraw::fixedRows;
    } else if (std::strcmp(sequence, "\x1b[21;1H") == 0 && redraw_ == Redraw::fixedRows) {
      redraw_ = Redraw::inputRow;
    } else if (std::strcmp(sequence, "\x1b[21;1H") == 0 && redraw_ == Redraw::inputRow) {
      redraw_ = Redraw::line;
    } else {
      FUZZ_CHECK(redraw_ == Redraw::fixedRows); // the other rows of a redraw
    }
  }

  // What the key before this one did to the line.
  void checkLastKey() {
    if (lastKey_ == kEndOfInput) return;
    if (swallowed_) {
      // The second byte of a character that did not fit: dropped unseen.
      FUZZ_CHECK(pushes_ == 0 && pops_ == 0);
      swallowed_ = false;
      return;
    }
    if (ByteClass::isSjisLead(static_cast<unsigned char>(lastKey_)) &&
        static_cast<int>(sizeBefore_) == limit_ - 1) {
      FUZZ_CHECK(pushes_ == 0 && pops_ == 0);
      swallowed_ = true;
      return;
    }
    if (lastKey_ == kKeyRedraw) {
      FUZZ_CHECK(redraws_ == 1 && line_ == lineBefore_ && pushes_ == 0 && pops_ == 0);
      return;
    }
    if (lastKey_ == kKeyEnter && pops_ == 1) {
      // The lead byte left alone at the end: dropped by Enter, erased from the row.
      FUZZ_CHECK(pushes_ == 0 && !lineBefore_.empty() && ByteClass::isSjisLead(lineBefore_.back()));
      return;
    }
    if (lastKey_ == kKeyBackspace) {
      FUZZ_CHECK(pushes_ == 0);
      if (sizeBefore_ == 0) {
        FUZZ_CHECK(pops_ == 0);
      } else if (sizeBefore_ >= 2 && isDoubleByte(lineBefore_.c_str(), static_cast<int>(sizeBefore_) - 2)) {
        FUZZ_CHECK(pops_ == 2);
      } else {
        FUZZ_CHECK(pops_ == 1);
      }
      return;
    }
    FUZZ_CHECK(pops_ == 0 && pushes_ <= 1);
    if (pushes_ == 1) FUZZ_CHECK(static_cast<unsigned char>(line_.back()) == lastKey_);
  }

private:
  enum class Redraw { none, fixedRows, inputRow, line };

  int nextEditingKey() {
    checkRow();
    if (position_ >= count_) return kEndOfInput;
    const int byte = keys_[position_++];
    if (byte != 0xFF || position_ >= count_) return byte;
    return kKeyLeft + keys_[position_++] % 11;
  }

  // The input row as a terminal keeps it: a byte a column, a backspace one back.
  void writeRow(const char* bytes, int count) {
    if (redraw_ == Redraw::line) {
      row_.clear();
      redraw_ = Redraw::none;
    } else if (redraw_ != Redraw::none) {
      return; // the fixed rows and the reply
    }
    row_.write(bytes, count);
    FUZZ_CHECK(row_.stepsPastStart() == 0);
    FUZZ_CHECK(row_.columns().size() <= static_cast<std::size_t>(limit_));
  }

  void checkRow() {
    if (buffer == nullptr) return;
    const std::size_t length = std::strlen(buffer);
    FUZZ_CHECK(static_cast<int>(length) <= limit_);
    const std::string& row = row_.columns();
    FUZZ_CHECK(row.compare(0, length, buffer) == 0 && row.size() >= length);
    for (std::size_t i = length; i < row.size(); ++i) FUZZ_CHECK(row[i] == ' ');
    FUZZ_CHECK(row_.cursor() <= length);
  }


  const std::uint8_t* keys_;
  std::size_t count_;
  std::size_t position_ = 0;
  int limit_;
  std::string line_;
  std::string lineBefore_;
  std::size_t sizeBefore_ = 0;
  int lastKey_ = kEndOfInput;
  int pushes_ = 0;
  int pops_ = 0;
  bool swallowed_ = false;
  Redraw redraw_ = Redraw::none;
  int redraws_ = 0;
  bool editingKeys_;       // 0xFF n is an editing key; the row is checked
  InputRow row_;           // the input row, as far as it was written
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Mostly the real limit; sometimes a smaller one, where the edge is easy to reach.
  const int limit = data[0] < 0x80 ? kLineLimit : 1 + data[0] % kLineLimit;
  const bool editingKeys = (data[0] & 0x40) != 0;
  EchoConsole console(data + 1, size - 1, limit, editingKeys);
  std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(limit) + 1]);
  buffer[0] = '\0';
  console.buffer = buffer.get();
  const auto screen = std::make_unique<ScreenState>();
  const auto history = std::make_unique<LineHistory>();
  do {
    console.startLine();
    const int count = editLine(console, *screen, *history, buffer.get(), limit);
    if (!editingKeys) console.checkLastKey(); // what the Enter (or the end) changed
    FUZZ_CHECK(count >= 0 && count <= limit);
    FUZZ_CHECK(buffer[count] == '\0');
    FUZZ_CHECK(static_cast<int>(std::strlen(buffer.get())) == count);
    if (editingKeys) continue; // the row was checked before every key
    const std::string text(buffer.get(), static_cast<std::size_t>(count));
    FUZZ_CHECK(console.echoed() == text);
  } while (console.keysLeft());
  return 0;
}
