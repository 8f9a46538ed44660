/*
 * Passes text, numbers and escapes through put(char), which flushes a full buffer to the sink.
 * After a failed write, later text is accepted but dropped until reset, so a caller can check
 * once, after the final flush.
 */
#include "memory_tool/text_output.h"

#include "platform/tool_process.h"

void TextOutput::put(const char* bytes, int count) {
  for (int i = 0; i < count; ++i) put(bytes[i]);
}

void TextOutput::put(const char* text) {
  while (*text != '\0') put(*text++);
}

void TextOutput::putNumber(std::int64_t value) {
  char digits[24];
  int count = 0;
  const bool negative = value < 0;
  // Negated as unsigned because INT64_MIN has no positive int64_t.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value)
                                     : static_cast<std::uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) put('-');
  while (count > 0) put(digits[--count]);
}

void TextOutput::putHexByte(unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  put(kHex[byte >> 4]);
  put(kHex[byte & 0x0F]);
}

void TextOutput::putEscapedByte(unsigned char byte) {
  put('\\');
  put('x');
  putHexByte(byte);
}

const char* TextOutput::failure() const { return sink_.failure(); }

bool TextOutput::flush() {
  if (count_ > 0 && !failed_ && sink_.write(buffer_, count_) != 0) failed_ = true;
  // Emptied even after a failure, so put(char) has room again.
  count_ = 0;
  return !failed_;
}
