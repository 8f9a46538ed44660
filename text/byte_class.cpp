/*
 * Each predicate is one lookup in a 256-entry table, built at compile time, and one mask. The
 * classes overlap, so an entry is a set of bits rather than a single kind.
 */
#include "text/byte_class.h"

#include <array>
#include <cstdint>

namespace ByteClass {
namespace {

// The bits of a byte's entry in the table.
constexpr std::uint8_t kLead = 1 << 0;
constexpr std::uint8_t kTrail = 1 << 1;
constexpr std::uint8_t kLetter = 1 << 2;
constexpr std::uint8_t kDigit = 1 << 3;
constexpr std::uint8_t kSpace = 1 << 4;

constexpr std::array<std::uint8_t, 256> buildTable() {
  std::array<std::uint8_t, 256> table{};
  // The counter is an int because an 8-bit one would wrap at 255 and never end the loop.
  for (int b = 0; b < 256; ++b) {
    std::uint8_t flags = 0;
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) flags |= kLead;
    // 'A' (0x41) is also in trail range, so its entry is kTrail | kLetter, 2 + 4 = 6.
    if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) flags |= kTrail;
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) flags |= kLetter;
    if (b >= '0' && b <= '9') flags |= kDigit;
    if ((b >= 0x09 && b <= 0x0D) || b == 0x20) flags |= kSpace;
    table[static_cast<std::size_t>(b)] = flags;
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = buildTable();

} // namespace

bool isSjisLead(unsigned char byte) { return kTable[byte] & kLead; }
bool isSjisTrail(unsigned char byte) { return kTable[byte] & kTrail; }
bool isAsciiLetter(unsigned char byte) { return kTable[byte] & kLetter; }
bool isAsciiDigit(unsigned char byte) { return kTable[byte] & kDigit; }
bool isSpace(unsigned char byte) { return kTable[byte] & kSpace; }

} // namespace ByteClass
