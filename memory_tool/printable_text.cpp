#include "memory_tool/printable_text.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A text is read in two steps. First, from its bytes alone, where its characters would
// start if every byte from 0x81 on (the last byte aside) began a pair, as in sound text;
// then each of those characters is looked up in the learned codes, all independently of
// one another. When every one is printable, that reading is the one characterAt makes,
// character by character. Anything else (a byte that is no character, a half-width
// katakana before another byte, a code not looked up yet) is read again one character
// at a time, which also learns the codes it meets.

PrintableCodes printableCodes;

namespace {

// Every byte 0x20 to 0x7E is a printable single: a run of them needs no look-up.
bool asciiPrintable = false;

bool printable(const CharacterForm& form) { return form.kind != CharacterKind::none; }

// Forms made in one process give the same answers, so a new one at the address of an
// old one finds the codes still right; another address starts afresh.
[[gnu::noinline]] void adopt(CharacterForms& forms) {
  std::memset(printableCodes.codes, 0, sizeof printableCodes.codes);
  printableCodes.forms = &forms;
  asciiPrintable = true;
  for (unsigned byte = 0x20; byte < 0x7F; ++byte) {
    asciiPrintable = asciiPrintable && printable(forms.single(static_cast<unsigned char>(byte)));
  }
}

bool singleIsPrintable(unsigned char byte, CharacterForms& forms) {
  unsigned char& state = printableCodes.codes[byte];
  if ((state & PrintableCodes::kSingleKnown) == 0) {
    state |= PrintableCodes::kSingleKnown;
    if (printable(forms.single(byte))) state |= PrintableCodes::kSinglePrintable;
  }
  return (state & PrintableCodes::kSinglePrintable) != 0;
}

bool pairIsPrintable(unsigned char lead, unsigned char trail, CharacterForms& forms) {
  unsigned char& state = printableCodes.codes[lead << 8 | trail];
  if ((state & PrintableCodes::kPairKnown) == 0) {
    state |= PrintableCodes::kPairKnown;
    if (printable(forms.pair(lead, trail))) state |= PrintableCodes::kPairPrintable;
  }
  return (state & PrintableCodes::kPairPrintable) != 0;
}

// As characterAt reads: a lead byte and its trail when they make a printable pair, else
// the byte alone.
[[gnu::noinline]] bool isPrintableByCharacters(const unsigned char* bytes, int count,
                                               CharacterForms& forms) {
  int offset = 0;
  while (offset < count) {
    const unsigned char byte = bytes[offset];
    if (byte >= 0x81 && offset + 1 < count && pairIsPrintable(byte, bytes[offset + 1], forms)) {
      offset += 2;
    } else if (singleIsPrintable(byte, forms)) {
      offset += 1;
    } else {
      return false;
    }
  }
  return true;
}

// Bit i: byte i of the text.
struct ByteMasks {
  std::uint64_t high = 0;  // from 0x81 on: may begin a pair
  std::uint64_t ascii = 0; // 0x20 to 0x7E
};

constexpr int kBlockSize = 16;
constexpr int kMaxBlocks = 4; // a text of up to 64 bytes is one set of masks

#if defined(__SSE2__)
ByteMasks blockMasks(const unsigned char* bytes, int blocks) {
  ByteMasks masks;
  const __m128i byte80 = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i below20 = _mm_set1_epi8(0x1F);
  const __m128i byte7F = _mm_set1_epi8(0x7F);
  for (int block = 0; block < blocks; ++block) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + kBlockSize * block));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)) &
                          ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, byte80)));
    // Signed: the bytes from 0x80 on are below 0x20.
    const unsigned ascii = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpgt_epi8(v, below20), _mm_cmplt_epi8(v, byte7F))));
    masks.high |= std::uint64_t{high} << (kBlockSize * block);
    masks.ascii |= std::uint64_t{ascii} << (kBlockSize * block);
  }
  return masks;
}
#endif

ByteMasks byteMasks(const unsigned char* bytes, int count) {
  ByteMasks masks;
  for (int i = 0; i < count; ++i) {
    masks.high |= std::uint64_t{bytes[i] >= 0x81} << i;
    masks.ascii |= std::uint64_t{bytes[i] >= 0x20 && bytes[i] < 0x7F} << i;
  }
  return masks;
}

constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;

// lead << 8 | trail, in one load where the machine allows.
unsigned pairCode(const unsigned char* bytes) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint16_t code;
  std::memcpy(&code, bytes, sizeof code);
  return __builtin_bswap16(code);
#else
  return static_cast<unsigned>(bytes[0] << 8 | bytes[1]);
#endif
}

} // namespace

bool isPrintableTextBlockwise(const unsigned char* bytes, int count, int readable,
                              CharacterForms& forms) {
  if (&forms != printableCodes.forms) adopt(forms);
  if (count > kBlockSize * kMaxBlocks) return isPrintableByCharacters(bytes, count, forms);
  if (count <= 0) return true;
  ByteMasks masks;
#if defined(__SSE2__)
  // The number of blocks follows the caller's room, not the text: the same at every call
  // from one place.
  const int blocks = readable >= kBlockSize * kMaxBlocks ? kMaxBlocks : readable / kBlockSize;
  masks = count <= kBlockSize * blocks ? blockMasks(bytes, blocks) : byteMasks(bytes, count);
#else
  (void)readable;
  masks = byteMasks(bytes, count);
#endif
  const std::uint64_t text = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  // A run of bytes that may begin pairs is read in pairs from its start: its bytes at an
  // even distance from the start begin them. Adding each even start's bit clears the run
  // it starts (the last byte is never in a run, so nothing carries out).
  const std::uint64_t leads = masks.high & text >> 1;
  const std::uint64_t starts = leads & ~(leads << 1);
  const std::uint64_t evenRuns = leads & ~(leads + (starts & kEvenBits));
  const std::uint64_t pairs = (evenRuns & kEvenBits) | (leads & ~evenRuns & ~kEvenBits);
  const std::uint64_t singles = text & ~(pairs | pairs << 1);
  const unsigned char* codes = printableCodes.codes;
  unsigned pairsFound = PrintableCodes::kPairPrintable;
  for (std::uint64_t lookUps = pairs; lookUps != 0; lookUps &= lookUps - 1) {
    pairsFound &= codes[pairCode(bytes + __builtin_ctzll(lookUps))];
  }
  // Singles other than printable ASCII: rare in real text.
  unsigned singlesFound = PrintableCodes::kSinglePrintable;
  for (std::uint64_t lookUps = singles & ~(asciiPrintable ? masks.ascii : 0); lookUps != 0;
       lookUps &= lookUps - 1) {
    singlesFound &= codes[bytes[__builtin_ctzll(lookUps)]];
  }
  return (pairsFound != 0 && singlesFound != 0) || isPrintableByCharacters(bytes, count, forms);
}
