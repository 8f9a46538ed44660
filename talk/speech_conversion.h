#pragma once
// Turns a recalled sentence into the persona's speech, in place. The sentence buffer
// holds at least 73 bytes: a 68-byte text may grow by 4 bytes in the swap.

// Puts the persona tables in order of decreasing length; once, before any conversion.
void prepareSpeechTables();
// A second-person word or persona name at the start becomes 私, a first-person word
// あなた.
void swapLeadingPerson(char* sentence);
// The longest ending rule that ends the sentence replaces its ending.
void convertEnding(char* sentence);
