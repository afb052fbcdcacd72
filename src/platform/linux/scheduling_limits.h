// SPDX-License-Identifier: MIT
// How the process runs and how far it may take its threads' scheduling: the
// facts read off the system, and the limits decided from them. The decision
// is pure, so that every kind of process can be tried without root.
#ifndef PRIORITY_TRACE_LINUX_SCHEDULING_LIMITS_H
#define PRIORITY_TRACE_LINUX_SCHEDULING_LIMITS_H

#include <sys/resource.h>
#include <sys/types.h>

// The range of the real-time priorities, fixed by the kernel.
#define REALTIME_PRIORITY_LEAST 1
#define REALTIME_PRIORITY_MOST 99
// The most urgent nice value.
#define NICE_MOST_URGENT (-20)

// What decides the limits, as the system gives it.
struct SchedulingFacts {
  bool readable;         // the main thread's scheduling could be read
  int policy;            // the main thread's, with any reset-on-fork flag
  int nice;              // the main thread's
  int realtimePriority;  // the main thread's, under a real-time policy
  bool sysNice;          // CAP_SYS_NICE in the effective set
  rlim_t niceLimit;      // RLIMIT_NICE's current value (RLIM_INFINITY: none)
  rlim_t realtimeLimit;  // RLIMIT_RTPRIO's current value
};

// How the process runs and how far it may go.
struct SchedulingLimits {
  int policy;  // SCHED_OTHER, SCHED_BATCH, SCHED_IDLE, SCHED_FIFO or SCHED_RR
  int own;     // nice for the fair policies, else the real-time priority
  // The most urgent value the process may take: the lowest nice, or the
  // highest real-time priority.
  int best;
};

// A policy as the kernel reports it, without the reset-on-fork flag.
int BasePolicy(int policy);

// SCHED_FIFO and SCHED_RR: strict priority, like the system's realtime class.
bool IsRealtimePolicy(int policy);

SchedulingLimits DecideSchedulingLimits(const SchedulingFacts* facts);

// The facts of the calling process, read now.
SchedulingFacts ReadSchedulingFacts(void);

// How the main thread of process pid runs: its policy as the kernel reports
// it and its nice. False when either cannot be read.
bool ReadMainThreadScheduling(pid_t pid, int* policy, int* nice);

#endif
