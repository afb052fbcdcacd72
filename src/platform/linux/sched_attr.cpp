// SPDX-License-Identifier: MIT
#include "platform/linux/sched_attr.h"

#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

int SetSchedAttr(pid_t tid, const SchedAttr* attr) {
  SchedAttr sized = *attr;
  sized.size = sizeof sized;
  return (int)syscall(SYS_sched_setattr, tid, &sized, 0);
}

int GetSchedAttr(pid_t tid, SchedAttr* attr) {
  memset(attr, 0, sizeof *attr);
  return (int)syscall(SYS_sched_getattr, tid, attr, sizeof *attr, 0);
}
