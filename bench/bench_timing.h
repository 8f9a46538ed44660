#pragma once
// What the benchmarks measure with: a monotonic clock, the median of runs, and the limit
// that no scan of the learning files can beat.

#include <string>
#include <vector>

double now(); // seconds, monotonic
// Seconds of processor time of this process: what its work cost, whatever else the
// machine runs.
double processorTime();
double median(std::vector<double> values);

// Both files of `folder` read once, front to back, through a 64 KiB buffer, from the page
// cache: what any scan costs at the least. The median of `reads` - 1 reads (the first
// one only fills the page cache), in seconds of wall-clock or of processor time.
double readLimit(const std::string& folder, bool processor = false, int reads = 16);
