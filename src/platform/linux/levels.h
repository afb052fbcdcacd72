// SPDX-License-Identifier: MIT
// How the seven thread priority levels are carried onto the Linux scheduler,
// and the class a process is shown in: pure functions of how it may run.
//
// Fair policies: the idle level goes on SCHED_IDLE, the six others on nice
// values a few steps apart, so that the weights, and with them the shares of
// the processor, rise strictly with the level. Real-time policies: seven
// neighbouring real-time priorities, which are strict like the system's own
// realtime class.
#ifndef PRIORITY_TRACE_LINUX_LEVELS_H
#define PRIORITY_TRACE_LINUX_LEVELS_H

#include "experiment/priority_levels.h"
#include "platform/linux/scheduling_limits.h"
#include "platform/platform.h"

struct LevelSetting {
  int policy;
  int value;  // nice for the fair policies, else the real-time priority
};

// The setting of each level, by rank (LevelRank): IDLE first.
void MapLevels(const SchedulingLimits* limits,
               LevelSetting levels[WORKER_COUNT]);

// The priority class of a main thread scheduled so; the policy as the
// kernel reports it.
DWORD PriorityClassOf(int policy, int nice);

#endif
