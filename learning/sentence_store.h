#pragma once
// The sentence file BUN.DAT: storing a sentence once, reading one back, appending an
// answer.

#include <cstdint>

struct LearningFiles;

// The number (1 to 40000) of the stored sentence, or of a stored one that it is a prefix
// of or that is a prefix of it; 0 when the file is full and holds no such sentence; -1
// when the new record was not written in full or not synced, or a failed read stopped
// the search before the end (nothing is written then). A new record is on disk before
// this returns, so no entry written after it can point at a sentence a power cut loses.
int storeSentence(LearningFiles& files, const char* sentence);

// Sentence `number` into `text` (at least 69 bytes), NUL-terminated at byte 68; a number
// past the end of the file reads nothing, and `text` keeps what it held.
void recallSentence(LearningFiles& files, std::uint16_t number, char* text);

// Appends `answer` as a record of its own, without the duplicate test. Its number; 0 when
// the file is full; -1 when the record could not be written in full or synced. On disk
// before this returns, as for storeSentence.
int appendAnswer(LearningFiles& files, const char* answer);
