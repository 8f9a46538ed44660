// The console converters on arbitrary bytes.
//
// KeyDecoder, fed every input byte:
//  1. it gives 0 to 2 bytes; an ASCII byte always comes out as itself, alone;
//  2. for a UTF-8 terminal what comes out are whole Shift-JIS pieces: one byte that is no
//     lead byte, or a lead byte and a trail byte; for a Shift-JIS terminal each byte
//     comes out unchanged.
// ScreenEncoder, fed the input in chunks (a header byte gives each chunk's length and
// whether a flush or the end of the run follows):
//  3. every result fits in encodedCapacity: an encoder writing into a heap buffer of
//     exactly that size gives the same bytes as one with ample room;
//  4. no control byte comes out but \b and the CR LF that stands for each line feed;
//  5. for a Shift-JIS terminal every result is Shift-JIS text: printable single bytes,
//     half-width katakana and whole double-byte characters;
//  6. for a UTF-8 terminal every result is whole UTF-8 characters, each printable in one
//     or two columns; for both, the columns add up: after a flush or the end of a run the
//     output has advanced exactly one column per byte given (a backspace one column
//     back, a line feed none); between them it may lag by one column (a held lead).
// The scanners of the terminal's sequences, fed every input byte, the bytes held released
// after each NUL (as after a quiet wait):
//  7. KeySequenceScanner gives at most kMaxHeld + 1 keys a byte; its text bytes are the
//     input's, in order, and its keys are cursor and editing keys;
//  8. PositionReplyScanner gives back the input unchanged, or, once answered, the input
//     less one answer: ESC [ digits ; digits R.

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <locale.h>
#include <memory>
#include <string>

#include "platform/console_codec.h"
#include "platform/key_sequence.h"
#include "platform/position_reply.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

locale_t utf8Locale() {
  static const locale_t locale =
      ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// The columns of one result for a UTF-8 terminal, or a failed check.
long utf8Columns(const std::string& out) {
  const locale_t locale = utf8Locale();
  FUZZ_CHECK(locale != static_cast<locale_t>(nullptr));
  const locale_t previous = ::uselocale(locale);
  long columns = 0;
  std::mbstate_t state{};
  std::size_t at = 0;
  while (at < out.size()) {
    const auto byte = static_cast<unsigned char>(out[at]);
    if (byte == '\b') {
      --columns;
      ++at;
      continue;
    }
    if (byte == '\r' || byte == '\n') {
      ++at;
      continue;
    }
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, out.data() + at, out.size() - at, &state);
    FUZZ_CHECK(length != static_cast<std::size_t>(-1) && length != static_cast<std::size_t>(-2));
    FUZZ_CHECK(length != 0);
    const int width = ::wcwidth(character);
    FUZZ_CHECK(width == 1 || width == 2);
    columns += width;
    at += length;
  }
  ::uselocale(previous);
  return columns;
}

void checkControlBytes(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (!isControl(byte)) continue;
    FUZZ_CHECK(byte == '\b' || byte == '\r' || byte == '\n');
    if (byte == '\r') FUZZ_CHECK(i + 1 < out.size() && out[i + 1] == '\n');
    if (byte == '\n') FUZZ_CHECK(i > 0 && out[i - 1] == '\r');
  }
}

void checkKeys(TerminalEncoding encoding, const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder(encoding);
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char out[4] = {};
    const int count = decoder.feed(data[i], out);
    FUZZ_CHECK(count >= 0 && count <= 2);
    if (data[i] < 0x80) FUZZ_CHECK(count == 1 && out[0] == data[i]);
    if (encoding == TerminalEncoding::shiftJis) {
      FUZZ_CHECK(count == 1 && out[0] == data[i]);
    } else if (count == 1) {
      FUZZ_CHECK(!ByteClass::isSjisLead(out[0]));
    } else if (count == 2) {
      FUZZ_CHECK(ByteClass::isSjisLead(out[0]) && ByteClass::isSjisTrail(out[1]));
    }
  }
  decoder.reset();
  unsigned char out[4] = {};
  FUZZ_CHECK(decoder.feed('a', out) == 1 && out[0] == 'a');
}

// Two encoders side by side: one with exactly encodedCapacity, one with ample room.
class EncoderPair {
public:
  explicit EncoderPair(TerminalEncoding encoding) : exact_(encoding), ample_(encoding) {}

  std::string encode(const char* bytes, int count) {
    return run(count, [&](ScreenEncoder& encoder, char* out, int capacity) {
      return encoder.encode(bytes, count, out, capacity);
    });
  }
  std::string flush() {
    return run(0, [](ScreenEncoder& encoder, char* out, int capacity) {
      return encoder.flush(out, capacity);
    });
  }
  std::string endRun() {
    return run(0, [](ScreenEncoder& encoder, char* out, int capacity) {
      return encoder.endRun(out, capacity);
    });
  }

private:
  template <typename Step> std::string run(int count, Step step) {
    const int capacity = ScreenEncoder::encodedCapacity(count);
    std::unique_ptr<char[]> exact(new char[static_cast<std::size_t>(capacity)]);
    const int exactCount = step(exact_, exact.get(), capacity);
    const int ampleCapacity = 8 * capacity + 64;
    std::unique_ptr<char[]> ample(new char[static_cast<std::size_t>(ampleCapacity)]);
    const int ampleCount = step(ample_, ample.get(), ampleCapacity);
    FUZZ_CHECK(ampleCount >= 0 && ampleCount <= capacity);
    FUZZ_CHECK(exactCount == ampleCount);
    const std::string result(ample.get(), static_cast<std::size_t>(ampleCount));
    FUZZ_CHECK(result == std::string(exact.get(), static_cast<std::size_t>(exactCount)));
    return result;
  }

  ScreenEncoder exact_;
  ScreenEncoder ample_;
};

// What a Shift-JIS terminal receives is text: CR LF, backspace, printable single bytes,
// half-width katakana and whole double-byte characters, nothing else (`text` false
// otherwise). The columns it takes, a backspace one back.
long shiftJisColumns(const std::string& out, bool& text) {
  text = true;
  long columns = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte == '\b') {
      --columns;
    } else if (byte == '\r' || byte == '\n') {
    } else if ((byte >= 0x20 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xDF)) {
      ++columns;
    } else if (ByteClass::isSjisLead(byte) && i + 1 < out.size() &&
               ByteClass::isSjisTrail(static_cast<unsigned char>(out[i + 1]))) {
      columns += 2;
      ++i;
    } else {
      text = false;
    }
  }
  return columns;
}

long shownColumns(bool utf8, const std::string& out) {
  if (utf8) return utf8Columns(out);
  bool text = false;
  const long columns = shiftJisColumns(out, text);
  FUZZ_CHECK(text);
  return columns;
}

// The columns the bytes take: one each, a backspace one back, a line feed none.
long givenColumns(const char* bytes, int count) {
  long columns = 0;
  for (int i = 0; i < count; ++i) {
    if (bytes[i] == '\b') {
      --columns;
    } else if (bytes[i] != '\n') {
      ++columns;
    }
  }
  return columns;
}

void checkScreen(TerminalEncoding encoding, const std::uint8_t* data, std::size_t size) {
  const bool utf8 = encoding == TerminalEncoding::utf8;
  EncoderPair encoders(encoding);
  long given = 0;
  long shown = 0;
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t header = data[at++];
    const int count = static_cast<int>(std::min<std::size_t>(header & 0x1F, size - at));
    const char* bytes = reinterpret_cast<const char*>(data + at);
    at += static_cast<std::size_t>(count);

    std::string out = encoders.encode(bytes, count);
    checkControlBytes(out);
    given += givenColumns(bytes, count);
    shown += shownColumns(utf8, out);

    const int after = header >> 5; // 0-3: nothing; 4-5: flush; 6-7: end of the run
    if (after < 4) {
      FUZZ_CHECK(given - shown == 0 || given - shown == 1);
      continue;
    }
    out = after < 6 ? encoders.flush() : encoders.endRun();
    checkControlBytes(out);
    shown += shownColumns(utf8, out);
    FUZZ_CHECK(given == shown);
  }
  const std::string out = encoders.endRun();
  FUZZ_CHECK(given == shown + shownColumns(utf8, out));
}

} // namespace

// ESC [ digits ; digits R at `at`, `length` bytes.
bool isPositionAnswer(const std::string& bytes, std::size_t at, std::size_t length) {
  if (length < 6 || bytes.compare(at, 2, "\x1b[") != 0 || bytes[at + length - 1] != 'R') return false;
  const std::string numbers = bytes.substr(at + 2, length - 3);
  const std::size_t semicolon = numbers.find(';');
  if (semicolon == std::string::npos || semicolon == 0 || semicolon + 1 == numbers.size()) return false;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i != semicolon && (numbers[i] < '0' || numbers[i] > '9')) return false;
  }
  return true;
}

void checkSequences(const std::uint8_t* data, std::size_t size) {
  KeySequenceScanner keys;
  PositionReplyScanner reply;
  std::string text;
  std::string passed;
  int keyOut[KeySequenceScanner::kMaxHeld + 1];
  unsigned char replyOut[PositionReplyScanner::kMaxHeld + 1];
  const auto takeKeys = [&](int count) {
    FUZZ_CHECK(count >= 0 && count <= KeySequenceScanner::kMaxHeld + 1);
    for (int i = 0; i < count; ++i) {
      if (keyOut[i] <= 0xFF) {
        FUZZ_CHECK(keyOut[i] >= 0);
        text += static_cast<char>(keyOut[i]);
      } else {
        FUZZ_CHECK(keyOut[i] >= kKeyLeft && keyOut[i] <= kKeyWordRight);
      }
    }
  };
  const auto takeReply = [&](int count) {
    FUZZ_CHECK(count >= 0 && count <= PositionReplyScanner::kMaxHeld + 1);
    passed.append(reinterpret_cast<const char*>(replyOut), static_cast<std::size_t>(count));
  };
  for (std::size_t i = 0; i < size; ++i) {
    takeKeys(keys.feed(data[i], keyOut));
    takeReply(reply.feed(data[i], replyOut));
    if (data[i] == 0) {
      takeKeys(keys.release(keyOut));
      FUZZ_CHECK(!keys.holding());
      takeReply(reply.release(replyOut));
    }
  }
  takeKeys(keys.release(keyOut));
  takeReply(reply.release(replyOut));
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  for (const char byte : text) {
    at = input.find(byte, at);
    FUZZ_CHECK(at != std::string::npos);
    ++at;
  }
  if (!reply.answered()) {
    FUZZ_CHECK(passed == input);
    return;
  }
  FUZZ_CHECK(passed.size() < input.size());
  const std::size_t removed = input.size() - passed.size();
  bool found = false;
  for (std::size_t start = 0; start <= passed.size() && !found; ++start) {
    if (start > 0 && passed[start - 1] != input[start - 1]) break;
    found = isPositionAnswer(input, start, removed) &&
            input.compare(start + removed, std::string::npos, passed, start) == 0;
  }
  FUZZ_CHECK(found);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const TerminalEncoding screen = data[0] & 1 ? TerminalEncoding::shiftJis : TerminalEncoding::utf8;
  const TerminalEncoding keys = data[0] & 2 ? TerminalEncoding::shiftJis : TerminalEncoding::utf8;
  checkKeys(keys, data + 1, size - 1);
  checkScreen(screen, data + 1, size - 1);
  checkSequences(data + 1, size - 1);
  return 0;
}
