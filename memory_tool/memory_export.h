#pragma once
// export [FILE]: the whole pair as the text of export_format.h.

class TextOutput;
struct MemoryTool;
struct PairForReading;

// Writes the export of the open pair to `out`. false when a file could not be read to
// its end (the text then lacks records).
bool writeExport(MemoryTool& tool, const PairForReading& pair, TextOutput& out);

// export [FILE]: to the file (created or emptied), or to standard output.
int exportMemory(MemoryTool& tool, const char* file);
