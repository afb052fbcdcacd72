// SPDX-License-Identifier: MIT
// The processors a test may run on: its affinity, which taskset and cpusets
// narrow, not the machine's count (hardware_concurrency, nproc's online).
#ifndef PRIORITY_TRACE_TESTS_OWN_CPUS_H
#define PRIORITY_TRACE_TESTS_OWN_CPUS_H

#include <sched.h>

#include <vector>

// In ascending order; empty when the affinity cannot be read.
inline std::vector<int> OwnCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

#endif
