// SPDX-License-Identifier: MIT
// The process: its id, a handle to it and the priority class it is shown as.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "platform/linux/handles.h"
#include "platform/linux/levels.h"
#include "platform/linux/scheduling_limits.h"

#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u

struct ProcessObject {
  HandleObject header;
  pid_t pid;
  DWORD access;
};

DWORD GetCurrentProcessId(void) { return (DWORD)getpid(); }

HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId) {
  (void)inheritHandle;  // nothing is ever started from us to inherit it
  const pid_t pid = (pid_t)processId;
  if (pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH)) {
    return NULL;
  }
  ProcessObject* object = (ProcessObject*)NewHandleObject(sizeof(ProcessObject),
                                                          HANDLE_KIND_PROCESS);
  if (object == NULL) {
    return NULL;
  }
  object->pid = pid;
  object->access = access;
  return RegisterHandle(&object->header);
}

DWORD GetPriorityClass(HANDLE process) {
  const ProcessObject* object =
      (const ProcessObject*)LookupHandle(process, HANDLE_KIND_PROCESS);
  if (object == NULL ||
      (object->access &
       (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)) == 0) {
    return 0;
  }
  // The class is how the process's main thread runs.
  int policy;
  int nice;
  if (!ReadMainThreadScheduling(object->pid, &policy, &nice)) {
    return 0;
  }
  return PriorityClassOf(policy, nice);
}
