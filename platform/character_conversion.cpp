/*
 * Wraps iconv behind plain pointers and counts, and holds the UTF-8 rules that go with it.
 * Converters come from openConverter, serve any number of conversions and end in closeConverter;
 * each conversion leaves its converter in the initial state for the next. Measuring width is
 * separate: it decodes the text to code points and asks wcwidth under a locale shared by the whole
 * process.
 */
#include "platform/character_conversion.h"

#include <cstddef>
#include <iconv.h>
#include <locale.h>
#include <wchar.h>

namespace {

iconv_t toIconv(void* converter) { return static_cast<iconv_t>(converter); }

// The UTF-8 LC_CTYPE under which widths are measured, made once for the process.
locale_t utf8Locale() {
  // A null result is kept too: when neither name can be made, later calls do not try again.
  static const locale_t locale = [] {
    locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (made == static_cast<locale_t>(0))
      made = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return made;
  }();
  return locale;
}

// Decodes well-formed UTF-8 as iconv wrote it; returns the byte count of the first
// character and its code point.
int decodeUtf8(const char* text, int count, wchar_t& codePoint) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const int length = utf8SequenceLength(bytes[0]);
  if (length == 0 || length > count) return 0;
  // The lead byte keeps only its payload bits: for E3 81 82 the mask is 0x0F, and 3, 1 and 2 join
  // six bits at a time into 0x3042.
  unsigned value = length == 1 ? bytes[0] : bytes[0] & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) value = (value << 6) | (bytes[i] & 0x3Fu);
  codePoint = static_cast<wchar_t>(value);
  return length;
}

} // namespace

void* openConverter(const char* to, const char* from) {
  const iconv_t converter = ::iconv_open(to, from);
  // iconv_open reports failure as -1, not null; turned into nullptr here, so that the other
  // functions have one value to test.
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return converter;
}

void closeConverter(void* converter) {
  if (converter != nullptr) ::iconv_close(toIconv(converter));
}

int convertRun(void* converter, const unsigned char* bytes, int count, char* out, int capacity,
               int& used) {
  used = 0;
  if (converter == nullptr) return 0;
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  std::size_t inLeft = static_cast<std::size_t>(count);
  char* next = out;
  std::size_t outLeft = static_cast<std::size_t>(capacity);
  ::iconv(toIconv(converter), &in, &inLeft, &next, &outLeft);
  ::iconv(toIconv(converter), nullptr, nullptr, nullptr, nullptr); // back to the initial state
  // iconv moves its pointers and counts along even when it stops early, so these differences hold
  // whatever ended the call, and its return value is not needed.
  used = count - static_cast<int>(inLeft);
  return static_cast<int>(next - out);
}

int convertCharacter(void* converter, const unsigned char* bytes, int count, char* out,
                     int capacity) {
  if (converter == nullptr) return -1;
  int used = 0;
  const int written = convertRun(converter, bytes, count, out, capacity, used);
  // iconv fails only with bytes left over: the whole character, or nothing.
  return used == count ? written : -1;
}

int utf8SequenceLength(unsigned char byte) {
  if (byte < 0x80) return 1;
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

bool utf8Continues(const unsigned char* pending, int count, unsigned char byte) {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Only the second byte has a narrowed range. E0 9F BF would spell U+07FF, which two bytes
  // already hold; ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000.
  if (count == 1) {
    switch (pending[0]) {
    case 0xE0: low = 0xA0; break;
    case 0xED: high = 0x9F; break;
    case 0xF0: low = 0x90; break;
    case 0xF4: high = 0x8F; break;
    default: break;
    }
  }
  return byte >= low && byte <= high;
}

int displayWidth(const char* text, int count) {
  const locale_t locale = utf8Locale();
  // Without any UTF-8 locale there is no width to ask for: assume the common case.
  if (locale == static_cast<locale_t>(0)) return 2;
  // uselocale changes the calling thread alone; the loop has no early return, so the previous
  // locale is always put back.
  const locale_t previous = ::uselocale(locale);
  int width = 0;
  int offset = 0;
  while (offset < count && width >= 0) {
    wchar_t codePoint = 0;
    const int length = decodeUtf8(text + offset, count - offset, codePoint);
    // A malformed sequence counts as unprintable, like a -1 from wcwidth; either one makes the
    // whole width -1 and ends the loop, dropping the columns added so far.
    const int columns = length == 0 ? -1 : ::wcwidth(codePoint);
    width = columns < 0 ? -1 : width + columns;
    offset += length == 0 ? count : length;
  }
  ::uselocale(previous);
  return width;
}
