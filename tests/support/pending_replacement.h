#pragma once
// What the next program to open the pair does first: a replacement that a failure left
// decided is completed, with no fault planned any more. So a test sees the pair as every
// later run will.

#include <initializer_list>
#include <string>
#include <vector>

#include "learning/pair_failure.h"
#include "learning/pair_replacement.h"
#include "tests/support/memory_file_system.h"

// 0 when nothing was pending or it is completed now.
inline int finishAsTheNextRun(MemoryFileSystem& fs) {
  fs.planFaults("");
  const int folder = fs.openFolder();
  PairFailure failure;
  const int finished = folder < 0 ? -1 : finishPendingReplacement(fs, folder, failure);
  if (folder >= 0) fs.close(folder);
  return finished;
}

// Every call of `operations`, 1 to `calls`, failed in turn with `mode`: the plans.
inline std::vector<std::string> faultPlans(std::initializer_list<const char*> operations, int calls,
                                           const char* mode = "eio") {
  std::vector<std::string> plans;
  for (const char* operation : operations) {
    for (int call = 1; call <= calls; ++call) {
      plans.push_back(std::string(operation) + ":" + std::to_string(call) + ":" + mode);
    }
  }
  return plans;
}
