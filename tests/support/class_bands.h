// SPDX-License-Identifier: MIT
// The class a process is shown in, for each policy and band of nice values:
// one table for the pure mapping and for the kernel's own read-back.
#ifndef PRIORITY_TRACE_TESTS_CLASS_BANDS_H
#define PRIORITY_TRACE_TESTS_CLASS_BANDS_H

#include <sched.h>

#include <ostream>
#include <vector>

struct ClassBand {
  const char* name;
  int policy;        // as the kernel reports it
  const char* chrt;  // the chrt option that gives the policy, or nullptr
  int nice;
  unsigned value;
};

inline void PrintTo(const ClassBand& band, std::ostream* os) {
  *os << band.name;
}

// clang-format off
inline const std::vector<ClassBand> kClassBands = {
    {"Fifo", SCHED_FIFO, "-f", 0, 0x100},
    {"RoundRobinAtNice10", SCHED_RR, "-r", 10, 0x100},
    {"ResetOnForkFifo", SCHED_FIFO | SCHED_RESET_ON_FORK, "-R -f", 0, 0x100},
    {"SchedIdle", SCHED_IDLE, "-i", 0, 0x40},
    {"SchedIdleAtNiceMinus20", SCHED_IDLE, "-i", -20, 0x40},
    {"Batch", SCHED_BATCH, "-b", 0, 0x20},
    {"BatchAtNice9", SCHED_BATCH, "-b", 9, 0x20},
    {"NiceMinus20", SCHED_OTHER, nullptr, -20, 0x80},
    {"NiceMinus8", SCHED_OTHER, nullptr, -8, 0x80},
    {"NiceMinus7", SCHED_OTHER, nullptr, -7, 0x8000},
    {"NiceMinus1", SCHED_OTHER, nullptr, -1, 0x8000},
    {"Nice0", SCHED_OTHER, nullptr, 0, 0x20},
    {"Nice9", SCHED_OTHER, nullptr, 9, 0x20},
    {"Nice10", SCHED_OTHER, nullptr, 10, 0x4000},
    {"Nice18", SCHED_OTHER, nullptr, 18, 0x4000},
    {"Nice19", SCHED_OTHER, nullptr, 19, 0x40},
};
// clang-format on

#endif
