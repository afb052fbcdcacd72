// SPDX-License-Identifier: MIT
// The levels as Windows holds them: the level read back, and the base
// priority it gives in the process's class.
#include <windows.h>

#include <string>

#include "app/priority_classes.h"
#include "readback.h"

const char* const kStrictShare = "strict";
const char* const kStrictNote =
    "Windows runs the highest ready base priority: the levels are strict "
    "priorities, not shares.";

namespace {

// The base priority of a level in a class, as Windows documents it: the
// class's own base, two below to two above it, 1 (16 in the realtime
// class) for the idle level and 15 (31) for the time-critical one.
int BasePriority(DWORD priorityClass, int level) {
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

std::string ClassName(DWORD priorityClass) {
  const char* name = PriorityClassName(priorityClass);
  return name != NULL ? name : "no class";
}

}  // namespace

LevelReadBack ApplyAndReadBack(int32_t level) {
  LevelReadBack back;
  back.applied = SetThreadPriority(GetCurrentThread(), level) != FALSE;
  if (!back.applied) {
    back.refusal = "error " + std::to_string(GetLastError());
  }
  const int held = GetThreadPriority(GetCurrentThread());
  const DWORD priorityClass = GetPriorityClass(GetCurrentProcess());
  back.policy = ClassName(priorityClass);
  if (held == THREAD_PRIORITY_ERROR_RETURN) {
    back.applied = false;
    back.refusal = "unreadable: error " + std::to_string(GetLastError());
    return back;
  }
  back.hasValue = true;
  back.value = BasePriority(priorityClass, held);
  back.strict = true;
  return back;
}

std::string ProcessLine() {
  return ClassName(GetPriorityClass(GetCurrentProcess())) +
         "; each level's value is its base priority in that class; prints " +
         ClassName(GetPriorityClass(OpenProcess(PROCESS_QUERY_INFORMATION,
                                                FALSE, GetCurrentProcessId())));
}
