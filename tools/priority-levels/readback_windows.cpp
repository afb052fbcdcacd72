// SPDX-License-Identifier: MIT
// The levels as Windows holds them: the level read back, and the base
// priority it gives in the process's class.
#include <windows.h>

#include <string>

#include "app/priority_classes.h"
#include "model/base_priority.h"
#include "readback.h"

const char* const kStrictNote =
    "Windows runs the highest ready base priority: the levels are strict "
    "priorities, not shares.";

namespace {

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
  back.value = WindowsBasePriority(priorityClass, held);
  back.strict = true;
  return back;
}

// Wine answers every query from what was asked of it, while the Linux
// scheduler runs its threads alike: its ntdll tells itself by this export.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != NULL && GetProcAddress(ntdll, "wine_get_version") != NULL;
}

std::string ProcessLine() {
  const std::string own = ClassName(GetPriorityClass(GetCurrentProcess()));
  const std::string printed = ClassName(GetPriorityClass(
      OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId())));
  if (UnderWine()) {
    return own +
           " under Wine: each level's value is the base priority Windows "
           "would hold in that class, not what the scheduler here does with "
           "the thread; prints " +
           printed;
  }
  return own +
         "; each level's value is its base priority in that class; prints " +
         printed;
}
