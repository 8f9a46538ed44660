#include "talk/keyword_choice.h"

#include "platform/clock.h"
#include "text/byte_class.h"
#include "text/sjis_text.h"

namespace {

// takeCandidates clears this much of the keyword, so the longest word always ends in
// zeros whatever the previous keyword was.
constexpr int kKeywordClearSize = kLongestKeyword + 1;

// Up to ten candidate indexes, in line order.
struct CandidateList {
  int items[kWordSlotCount]; // candidate indexes
  int count = 0;             // items in use
  void add(int item) { items[count++] = item; }
};

void copyToSlot(char (&slot)[kWordSlotSize], const char* word, int length) {
  for (int i = 0; i < kWordSlotSize; ++i) slot[i] = i < length ? word[i] : '\0';
}

} // namespace

void splitWords(const char* line, char (&wordSlots)[kWordSlotCount][kWordSlotSize]) {
  for (auto& slot : wordSlots) {
    for (char& byte : slot) byte = '\0';
  }
  int filled = 0;
  int wordStart = 0;
  // Only a word that a space follows is taken; the last word of a line never is.
  for (int i = 0; line[i] != '\0'; ++i) {
    if (!ByteClass::isSpace(line[i])) continue;
    const int length = i - wordStart;
    if (length >= kShortestKeyword && length <= kLongestKeyword && filled < kWordSlotCount) {
      copyToSlot(wordSlots[filled++], line + wordStart, length);
    }
    wordStart = i + 1;
  }
}

void takeCandidates(const char* exclusionText,
                    const char (&wordSlots)[kWordSlotCount][kWordSlotSize], char* keyword,
                    Candidates& candidates) {
  for (int i = 0; i < kKeywordClearSize; ++i) keyword[i] = '\0';
  const int exclusionLength = SjisText::length(exclusionText, kExclusionBufferSize);
  candidates.count = 0;
  for (int slot = 0; slot < kWordSlotCount && wordSlots[slot][0] != '\0'; ++slot) {
    const char* word = wordSlots[slot];
    const int length = SjisText::length(word, kWordSlotSize);
    if (SjisText::contains(exclusionText, exclusionLength, word, length)) continue;
    candidates.slots[candidates.count] = slot;
    candidates.words[candidates.count++] = word;
  }
}

int chooseKeyword(const Candidates& candidates, const int known[], char* keyword,
                  bool isQuestion, Clock& clock) {
  CandidateList knownList;
  CandidateList freshList;
  for (int i = 0; i < candidates.count; ++i) {
    if (known[i] != 0) {
      knownList.add(i);
    } else {
      freshList.add(i);
    }
  }
  // A question is answered from memory, a statement is asked about.
  const CandidateList& preferred = isQuestion ? knownList : freshList;
  const CandidateList& other = isQuestion ? freshList : knownList;
  const CandidateList& chosen = preferred.count != 0 ? preferred : other;
  if (chosen.count == 0) return -1;

  const int pick = chosen.items[randomIndex(clock, static_cast<std::uint16_t>(chosen.count))];
  SjisText::copy(keyword, kKeywordClearSize, candidates.words[pick]);
  return pick;
}

int randomIndex(Clock& clock, std::uint16_t n) {
  if (n == 0) return 0;
  return static_cast<int>(clock.nowSeconds() % n);
}
