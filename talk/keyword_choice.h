#pragma once
// Choosing the keyword of a line.

#include <cstdint>

#include "talk/conversation_state.h"

// The candidate words of a normalized line: words of 3 to 19 bytes followed by a space,
// at most ten, in line order.
void splitWords(const char* line, char (&wordSlots)[kWordSlotCount][kWordSlotSize]);

// Picks a keyword among the candidates that `exclusionText` does not bar: a known word
// for a question (nonzero `question`), a new word for a statement, the other kind when
// there is none. 1 with the word in `keyword`; 0 with `keyword` empty.
int chooseKeyword(LearningFiles& files, const char* exclusionText,
                  const char (&wordSlots)[kWordSlotCount][kWordSlotSize], char* keyword,
                  int question, Clock& clock);

// 0 for n = 0, else the current time in whole seconds modulo n.
int randomIndex(Clock& clock, std::uint16_t n);
