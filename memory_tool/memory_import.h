#pragma once
// import FILE: a new pair from an export text, put in place of the old one all or
// nothing. The text is read once (export_reader.h): its first line before the memory is
// locked, the rest while the new files are written from it, so what is checked is what
// is written. An error in it, an incomplete version-2 text too, abandons the replacement
// before its marker: it is reported with its line number and nothing is changed.

struct MemoryTool;

// The pair replaced under the memory lock, as seeddict replaces it
// (learning/pair_replacement.h); a talk running on the memory holds the lock, and the
// import is refused (kStatusInUse). After an import, what check finds in the new pair is
// written to the errors, as check words it. The exit status.
int importMemory(MemoryTool& tool, const char* file);
