/*
 * Reads time as seconds from a monotonic or a processor-time clock and times whole passes over the
 * sentence and index files with either. readLimit picks its clock once, so both ends of a run come
 * from the same one, and hands the run times to median. Its buffer is static, so two calls must
 * not overlap.
 */
#include "bench/bench_timing.h"

#include <algorithm>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "learning/record_formats.h"

double now() {
  timespec time;
  clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

double processorTime() {
  timespec time;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
  // readLimit asked for a single read has no timed run and gets 0 from here.
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  // {4, 1, 3, 2} sorts to 1, 2, 3, 4; middle is 2, so the result is (2 + 3) / 2 = 2.5.
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

namespace {
volatile unsigned long readSink; // the bytes of the limit must really be read
} // namespace

double readLimit(const std::string& folder, bool processor, int reads) {
  static char buffer[1 << 16];
  std::vector<double> times;
  unsigned long checksum = 0;
  double (*const clock)() = processor ? processorTime : now;
  for (int run = 0; run < reads; ++run) {
    const double start = clock();
    for (const char* name : {kSentenceFileName, kIndexFileName}) {
      const int fd = ::open((folder + "/" + name).c_str(), O_RDONLY);
      ssize_t n;
      while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        checksum += static_cast<unsigned char>(buffer[n - 1]);
      ::close(fd);
    }
    if (run > 0) times.push_back(clock() - start); // the first run fills the page cache
  }
  readSink = checksum;
  return median(times);
}
