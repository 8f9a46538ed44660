#pragma once
// full: whether her memory is full, which kotoba asks after each conversation: BUN.DAT
// holds the most sentences it can, so that talk goes on talking but stores no new one.

struct MemoryTool;

// Full: that most (40000) and a line feed on standard output, kStatusSuccess. Room left,
// BUN.DAT missing or no regular file among them (a FIFO is never waited on): nothing
// written, kStatusFound. A BUN.DAT that cannot be read: its message, kStatusError.
int showWhetherFull(MemoryTool& tool);
