#pragma once
// Choosing the keyword of a line: the candidate words, the exclusion test, and the draw
// among the known or the new words, once the lookup has told them apart.

#include <cstdint>

#include "talk/conversation_state.h"

// The candidate words of a normalized line: words of 3 to 19 bytes followed by a space,
// at most ten, in line order.
void splitWords(const char* line, char (&wordSlots)[kWordSlotCount][kWordSlotSize]);

// The candidates that the exclusion text does not bar, in slot order.
struct Candidates {
  int slots[kWordSlotCount];         // the word slot each candidate stands in
  const char* words[kWordSlotCount]; // its word, in that slot
  int count = 0;                     // candidates, 0 to 10
};

// Takes the slots' words that `exclusionText` does not bar into `candidates`, and clears
// the keyword: a line without candidates leaves it empty.
void takeCandidates(const char* exclusionText,
                    const char (&wordSlots)[kWordSlotCount][kWordSlotSize], char* keyword,
                    Candidates& candidates);

// Draws the keyword among the candidates (known[i] nonzero: the index holds candidate i):
// a known word for a question, a new word for a statement, the other kind when there is
// none. The index of the candidate drawn, with its word in `keyword`; -1 when there are
// no candidates.
int chooseKeyword(const Candidates& candidates, const int known[], char* keyword,
                  bool isQuestion, Clock& clock);

// 0 for n = 0, else the current time in whole seconds modulo n.
int randomIndex(Clock& clock, std::uint16_t n);
