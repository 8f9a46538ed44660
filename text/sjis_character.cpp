#include "text/sjis_character.h"

#include "text/byte_class.h"

namespace SjisText {

int characterLength(const unsigned char* text, int at, int count) {
  return at + 1 < count && ByteClass::isSjisLead(text[at]) && ByteClass::isSjisTrail(text[at + 1])
             ? 2
             : 1;
}

int characterLength(const char* text, int at, int count) {
  return characterLength(reinterpret_cast<const unsigned char*>(text), at, count);
}

int characterLength(const char* text, int at) {
  return ByteClass::isSjisLead(text[at]) && ByteClass::isSjisTrail(text[at + 1]) ? 2 : 1;
}

bool isFullWidthSpaceAt(const char* text, int at, int count) {
  return at + 1 < count && static_cast<unsigned char>(text[at]) == kFullWidthSpace[0] &&
         static_cast<unsigned char>(text[at + 1]) == kFullWidthSpace[1];
}

} // namespace SjisText
