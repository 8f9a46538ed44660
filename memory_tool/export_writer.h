#pragma once
// The export text of an open pair (export_format.h), written to any output.

class TextOutput;
struct MemoryTool;
struct PairForReading;

// Writes the export of the open pair to `out`, its end line last. false when a file
// could not be read to its end: the text then lacks records and its end line.
bool writeExport(MemoryTool& tool, const PairForReading& pair, TextOutput& out);
