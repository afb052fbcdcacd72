// SPDX-License-Identifier: MIT
#include "model/base_priority.h"

int WindowsBasePriority(DWORD priorityClass, int level) {
  const bool realtime = priorityClass == REALTIME_PRIORITY_CLASS;
  if (level == THREAD_PRIORITY_IDLE) return realtime ? 16 : 1;
  if (level == THREAD_PRIORITY_TIME_CRITICAL) return realtime ? 31 : 15;
  int base = 8;
  switch (priorityClass) {
    case IDLE_PRIORITY_CLASS:
      base = 4;
      break;
    case BELOW_NORMAL_PRIORITY_CLASS:
      base = 6;
      break;
    case ABOVE_NORMAL_PRIORITY_CLASS:
      base = 10;
      break;
    case HIGH_PRIORITY_CLASS:
      base = 13;
      break;
    case REALTIME_PRIORITY_CLASS:
      base = 24;
      break;
    default:
      break;
  }
  const int priority = base + level;
  return realtime ? priority : (priority > 15 ? 15 : priority);
}
