#pragma once
// What the benchmarks measure with: a monotonic clock, the median of runs, and the limit
// that no scan of the learning files can beat.

#include <string>
#include <vector>

double now(); // seconds, monotonic
double median(std::vector<double> values);

// Both files of `folder` read once, front to back, through a 64 KiB buffer, from the page
// cache: what any scan costs at the least. The median of several reads, in seconds.
double readLimit(const std::string& folder);
