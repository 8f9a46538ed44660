#pragma once
// forget [--dry-run] N|N-M...: sentences taken out of her memory, the later ones moved up
// and every slot kept pointing at its sentence (learning/sentence_forgetting.h).
// forget [--dry-run] --word WORD...: the words' entries taken out, her sentences kept.
//
// Both write the whole pair anew through the replacement, as import does
// (learning/pair_replacement.h): under the memory lock (kStatusInUse while a talk runs),
// in a folder of the user's own, with the old pair kept in backups/ and a linked pair
// refused. All or nothing: a number past the last sentence or a word without an entry
// changes nothing (kStatusFound). What went is listed from the backup, which holds it.
//
// --dry-run lists what would go and writes nothing. It takes no lock, as the listings
// do (memory_pair.h): it works while a talk runs, on the pair as it is at that moment.

struct CommandArguments;
struct MemoryTool;

// Its options: 'w' (--word), 'n' (--dry-run); its operands the numbers or the words.
// The exit status.
int runForget(MemoryTool& tool, const CommandArguments& arguments);
