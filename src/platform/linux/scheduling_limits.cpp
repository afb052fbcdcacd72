// SPDX-License-Identifier: MIT
#include "platform/linux/scheduling_limits.h"

#include <errno.h>
#include <sched.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <unistd.h>

#define CAP_SYS_NICE_BIT 23
#define CAPABILITY_VERSION_3 0x20080522u
// RLIMIT_NICE holds 20 - nice for the most urgent nice it allows.
#define NICE_LIMIT_BASE 20
#define NICE_LIMIT_MOST 40

int BasePolicy(int policy) { return policy & ~SCHED_RESET_ON_FORK; }

bool IsRealtimePolicy(int policy) {
  const int base = BasePolicy(policy);
  return base == SCHED_FIFO || base == SCHED_RR;
}

// A limit's value, capped at most; most for no limit.
static int Capped(rlim_t limit, int most) {
  if (limit == RLIM_INFINITY || limit > (rlim_t)most) {
    return most;
  }
  return (int)limit;
}

SchedulingLimits DecideSchedulingLimits(const SchedulingFacts* facts) {
  // Unreadable, it counts as an ordinary process at nice 0.
  SchedulingLimits limits = {SCHED_OTHER, 0, 0};
  if (facts->readable) {
    limits.policy = BasePolicy(facts->policy);
    limits.own = facts->nice;
  }

  if (IsRealtimePolicy(limits.policy)) {
    limits.own = facts->realtimePriority;
    // Without privilege, RLIMIT_RTPRIO is the ceiling, but never below what
    // the process already has.
    limits.best = facts->sysNice
                      ? REALTIME_PRIORITY_MOST
                      : Capped(facts->realtimeLimit, REALTIME_PRIORITY_MOST);
    if (limits.best < limits.own) {
      limits.best = limits.own;
    }
    return limits;
  }

  limits.best = facts->sysNice ? NICE_MOST_URGENT
                               : NICE_LIMIT_BASE -
                                     Capped(facts->niceLimit, NICE_LIMIT_MOST);
  // A fair process may always go back to its own nice. An idle one may leave
  // SCHED_IDLE only as far as the limit allows, which may be nowhere.
  if (limits.policy != SCHED_IDLE && limits.best > limits.own) {
    limits.best = limits.own;
  }
  return limits;
}

// The kernel's capability query; the C library here has no wrapper.
struct CapabilityHeader {
  uint32_t version;
  int pid;
};
struct CapabilitySet {
  uint32_t effective;
  uint32_t permitted;
  uint32_t inheritable;
};

static bool HasSysNice(void) {
  CapabilityHeader header = {CAPABILITY_VERSION_3, 0};
  CapabilitySet sets[2] = {};
  if (syscall(SYS_capget, &header, sets) != 0) {
    return false;
  }
  return (sets[0].effective >> CAP_SYS_NICE_BIT) & 1u;
}

// An unreadable limit counts as none granted.
static rlim_t CurrentLimit(int resource) {
  struct rlimit limit;
  return getrlimit(resource, &limit) == 0 ? limit.rlim_cur : 0;
}

bool ReadMainThreadScheduling(pid_t pid, int* policy, int* nice) {
  // A process's id names its main thread, whichever thread asks.
  const int read = sched_getscheduler(pid);
  if (read < 0) {
    return false;
  }
  errno = 0;
  const int value = getpriority(PRIO_PROCESS, pid);
  if (errno != 0) {
    return false;
  }
  *policy = read;
  *nice = value;
  return true;
}

SchedulingFacts ReadSchedulingFacts(void) {
  const pid_t main = getpid();
  SchedulingFacts facts = {};
  facts.readable = ReadMainThreadScheduling(main, &facts.policy, &facts.nice);
  struct sched_param param = {};
  if (sched_getparam(main, &param) == 0) {
    facts.realtimePriority = param.sched_priority;
  }
  facts.sysNice = HasSysNice();
  facts.niceLimit = CurrentLimit(RLIMIT_NICE);
  facts.realtimeLimit = CurrentLimit(RLIMIT_RTPRIO);
  return facts;
}
