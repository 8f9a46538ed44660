#pragma once
// ByteClass: what one byte can be in Shift-JIS text, decided by its value alone.
// A double-byte character is a lead byte followed by a trail byte; callers test both.

namespace ByteClass {

bool isSjisLead(unsigned char byte);    // 0x81-0x9F, 0xE0-0xFC
bool isSjisTrail(unsigned char byte);   // 0x40-0x7E, 0x80-0xFC
bool isAsciiLetter(unsigned char byte); // A-Z, a-z
bool isAsciiDigit(unsigned char byte);  // 0-9
bool isSpace(unsigned char byte);       // 0x09-0x0D, 0x20

inline bool isSjisLead(char byte) { return isSjisLead(static_cast<unsigned char>(byte)); }
inline bool isSjisTrail(char byte) { return isSjisTrail(static_cast<unsigned char>(byte)); }
inline bool isAsciiLetter(char byte) { return isAsciiLetter(static_cast<unsigned char>(byte)); }
inline bool isAsciiDigit(char byte) { return isAsciiDigit(static_cast<unsigned char>(byte)); }
inline bool isSpace(char byte) { return isSpace(static_cast<unsigned char>(byte)); }

} // namespace ByteClass
