#pragma once
// The sentence file BUN.DAT: storing a sentence once.

struct LearningFiles;

// The number (1 to 40000) of the stored sentence, or of a stored one that it is a prefix
// of or that is a prefix of it; 0 when the file is full and holds no such sentence; -1
// when the new record was not written in full.
int storeSentence(LearningFiles& files, const char* sentence);
