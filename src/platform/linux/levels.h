// How the seven thread priority levels are carried onto the Linux scheduler.
//
// Fair policies: the idle level goes on SCHED_IDLE, the six others on nice
// values a few steps apart, so that the weights, and with them the shares of
// the processor, rise strictly with the level. Real-time policies: seven
// neighbouring real-time priorities, which are strict like the system's own
// realtime class.
#ifndef PRIORITY_TRACE_LINUX_LEVELS_H
#define PRIORITY_TRACE_LINUX_LEVELS_H

#include <sys/types.h>

#include "platform/platform.h"

#define LEVEL_COUNT 7
// Ranks: 0 is THREAD_PRIORITY_IDLE, 6 is THREAD_PRIORITY_TIME_CRITICAL.
#define LEVEL_RANK_NORMAL 3

// How the process runs and how far it may go; read off its main thread.
struct SchedulingRoom {
  int policy;  // SCHED_OTHER, SCHED_BATCH, SCHED_IDLE, SCHED_FIFO or SCHED_RR
  int own;     // nice for the fair policies, else the real-time priority
  // The most urgent value the process may take: the lowest nice, or the
  // highest real-time priority.
  int best;
};

struct LevelSetting {
  int policy;
  int value;  // nice for the fair policies, else the real-time priority
};

// SCHED_FIFO and SCHED_RR: strict priority, like the system's realtime class.
bool IsRealtimePolicy(int policy);

// How the main thread of process pid runs: its policy (without the
// reset-on-fork flag) and its nice. False when either cannot be read.
bool ReadMainThreadScheduling(pid_t pid, int* policy, int* nice);

// The rank of a thread priority value, or -1 for a value that is no level.
int LevelRank(int priority);

void MapLevels(const SchedulingRoom* room, LevelSetting levels[LEVEL_COUNT]);

SchedulingRoom ReadSchedulingRoom(void);

// Reads the room and maps the levels, once per process; before the first
// worker is created, so that all of them see the same scale.
void PrepareLevels(void);
const LevelSetting* PreparedLevel(int rank);

// The priority class that a main thread scheduled so is shown as.
DWORD PriorityClassOf(int policy, int nice);

#endif
