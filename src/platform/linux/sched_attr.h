// SPDX-License-Identifier: MIT
// The kernel's scheduling attributes, as sched_setattr and sched_getattr take
// them; the C library here has no wrapper for either.
#ifndef PRIORITY_TRACE_LINUX_SCHED_ATTR_H
#define PRIORITY_TRACE_LINUX_SCHED_ATTR_H

#include <stdint.h>
#include <sys/types.h>

struct SchedAttr {
  uint32_t size;
  uint32_t policy;
  uint64_t flags;
  int32_t nice;       // fair policies
  uint32_t priority;  // real-time policies
  uint64_t runtime;
  uint64_t deadline;
  uint64_t period;
};

int SetSchedAttr(pid_t tid, const SchedAttr* attr);
int GetSchedAttr(pid_t tid, SchedAttr* attr);

#endif
