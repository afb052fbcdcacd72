// SPDX-License-Identifier: MIT
// A program run under a limit of address space, as ulimit -v or prlimit
// --as sets it, and the least limit at which a run holds.
#ifndef PRIORITY_TRACE_TESTS_ADDRESS_SPACE_H
#define PRIORITY_TRACE_TESTS_ADDRESS_SPACE_H

#include <string>
#include <vector>

#include "subprocess.h"

inline RunResult RunInAddressSpace(const std::vector<std::string>& command,
                                   long kib, const RunOptions& options = {}) {
  std::vector<std::string> limited = {"prlimit",
                                      "--as=" + std::to_string(kib * 1024)};
  limited.insert(limited.end(), command.begin(), command.end());
  return RunProgram(limited, options);
}

// The least limit in KiB, to step KiB, at which holds(run) is true, between
// low (false) and high (true); 0 where it is not true at high.
template <typename Holds>
long LeastAddressSpace(const std::vector<std::string>& command, long low,
                       long high, long step, Holds holds) {
  if (!holds(RunInAddressSpace(command, high))) return 0;
  while (high - low > step) {
    const long middle = (low + high) / 2;
    (holds(RunInAddressSpace(command, middle)) ? high : low) = middle;
  }
  return high;
}

#endif
