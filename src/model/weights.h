// SPDX-License-Identifier: MIT
// The fair scheduler's model: the weight it gives each nice value and the
// idle policy, and the share of one processor that weights give.
#ifndef PRIORITY_TRACE_MODEL_WEIGHTS_H
#define PRIORITY_TRACE_MODEL_WEIGHTS_H

#include <vector>

// The nice values, from the most urgent to the least.
inline constexpr int kNiceMostUrgent = -20;
inline constexpr int kNiceLeastUrgent = 19;

// A SCHED_IDLE thread's weight, whatever its nice.
inline constexpr long kIdleWeight = 3;

// The weight of a nice value from -20 to 19, as the kernel tables it
// (sched_prio_to_weight): 1024 at nice 0, about 1.25 times less each step.
long NiceWeight(int nice);

// A task group's weight as the kernel derives it: from cgroup v2's cpu.weight
// (1 to 10000, 100 the default, 1024 in the kernel's units), from v1's
// cpu.shares (its own units, 1024 the default, kept within 2 and 262144),
// and an autogroup's from its nice, as a thread's.
inline constexpr long kGroupWeightDefault = 1024;
long GroupWeightOfCpuWeight(long cpuWeight);
long GroupWeightOfCpuShares(long cpuShares);
long GroupWeightOfAutogroupNice(int nice);

// Each weight's share of one processor that all of them keep busy, in per
// cent; a weight below 0 (no weight) takes no share and gets -1.
std::vector<double> SharesOf(const std::vector<long>& weights);

#endif
