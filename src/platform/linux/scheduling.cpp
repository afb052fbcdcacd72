// The two settings a worker makes on its own thread.
#include <sched.h>

#include "platform/linux/levels.h"
#include "platform/linux/sched_attr.h"
#include "platform/linux/thread.h"

// The fair scheduler gives no temporary boosts, so there is nothing to switch
// off; a handle that names no thread is still refused.
BOOL SetThreadPriorityBoost(HANDLE thread, BOOL disableBoost) {
  (void)disableBoost;
  return IsThreadHandle(thread);
}

static BOOL ApplyLevel(pid_t tid, void* context) {
  const LevelSetting* level = (const LevelSetting*)context;
  SchedAttr attr = {};
  attr.policy = (uint32_t)level->policy;
  if (IsRealtimePolicy(level->policy)) {
    attr.priority = (uint32_t)level->value;
  } else {
    attr.nice = level->value;
  }
  // A refusal here is the kernel's own (a blocked call, a thread gone): the
  // scale never asks for more than the process may take.
  return SetSchedAttr(tid, &attr) == 0;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  const int rank = LevelRank(priority);
  if (rank < 0) {
    return FALSE;
  }
  return WithLiveThread(thread, ApplyLevel, (void*)PreparedLevel(rank));
}
