/*
 * Turns strings, numbers and escapes into single bytes for put(char), which flushes the full
 * buffer to the sink.
 */
#include "memory_tool/text_output.h"

#include "platform/tool_process.h"
#include "text/decimal.h"

void TextOutput::put(const char* bytes, int count) {
  for (int i = 0; i < count; ++i) put(bytes[i]);
}

void TextOutput::put(const char* text) {
  while (*text != '\0') put(*text++);
}

void TextOutput::putNumber(std::int64_t value) {
  char digits[Decimal::kMostBytes];
  put(digits, Decimal::write(value, digits));
}

void TextOutput::putHexByte(unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // 0xA7 gives 'A' from its high four bits (10), then '7'.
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
  // Emptied even after a failure: put stores a byte right after flushing a full buffer, and would
  // otherwise write past its end.
  count_ = 0;
  return !failed_;
}
