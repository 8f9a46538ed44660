#pragma once
// stats: the figures of the pair, and a torn tail if there is one.

struct MemoryTool;

// Sentences, word entries, links, words without a link, full entries, the file sizes and
// the torn tails. The exit status.
int showStats(MemoryTool& tool);
