#include "talk/keyword_choice.h"

#include "learning/word_index.h"
#include "platform/clock.h"
#include "text/byte_class.h"
#include "text/sjis_text.h"

namespace {

constexpr int kShortestCandidate = 3;
constexpr int kLongestCandidate = 19;
// chooseKeyword clears this much of the keyword, so a word of up to 19 bytes always
// ends in zeros whatever the previous keyword was.
constexpr int kKeywordClearSize = 20;

// Up to ten slot numbers, in line order.
struct CandidateList {
  int slots[kWordSlotCount];
  int count = 0;
  void add(int slot) { slots[count++] = slot; }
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
    if (length >= kShortestCandidate && length <= kLongestCandidate && filled < kWordSlotCount) {
      copyToSlot(wordSlots[filled++], line + wordStart, length);
    }
    wordStart = i + 1;
  }
}

int chooseKeyword(LearningFiles& files, const char* exclusionText,
                  const char (&wordSlots)[kWordSlotCount][kWordSlotSize], char* keyword,
                  int question, Clock& clock) {
  const int exclusionLength = SjisText::length(exclusionText, kExclusionBufferSize);
  // The candidates that the exclusion text does not bar, in slot order, looked up
  // together in one pass of the word index.
  int lookedUp[kWordSlotCount];
  const char* words[kWordSlotCount];
  int count = 0;
  for (int slot = 0; slot < kWordSlotCount && wordSlots[slot][0] != '\0'; ++slot) {
    const char* word = wordSlots[slot];
    const int length = SjisText::length(word, kWordSlotSize);
    if (SjisText::contains(exclusionText, exclusionLength, word, length)) continue;
    lookedUp[count] = slot;
    words[count++] = word;
  }
  int found[kWordSlotCount];
  classifyWords(files, words, count, found);
  CandidateList known;
  CandidateList fresh;
  for (int i = 0; i < count; ++i) {
    if (found[i] != 0) {
      known.add(lookedUp[i]);
    } else {
      fresh.add(lookedUp[i]);
    }
  }

  for (int i = 0; i < kKeywordClearSize; ++i) keyword[i] = '\0';
  // A question is answered from memory, a statement is asked about.
  const CandidateList& preferred = question != 0 ? known : fresh;
  const CandidateList& other = question != 0 ? fresh : known;
  const CandidateList& chosen = preferred.count != 0 ? preferred : other;
  if (chosen.count == 0) return 0;

  const int pick = randomIndex(clock, static_cast<std::uint16_t>(chosen.count));
  SjisText::copy(keyword, kKeywordClearSize, wordSlots[chosen.slots[pick]]);
  return 1;
}

int randomIndex(Clock& clock, std::uint16_t n) {
  if (n == 0) return 0;
  return static_cast<int>(clock.nowSeconds() % n);
}
