#pragma once
// import FILE: a new pair from an export text, put in place of the old one all or
// nothing. The whole text is read and checked first (export_reader.h); an error in it is
// reported with its line number and nothing is changed. Then the records are generated
// afresh from the text for each new file.

struct MemoryTool;

// The whole text checked, then the pair replaced under the memory lock, as seeddict
// replaces it (learning/pair_replacement.h); a talk running on the memory holds the lock,
// and the import is refused. The exit status.
int importMemory(MemoryTool& tool, const char* file);
