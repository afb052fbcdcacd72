#include <stdio.h>

#include "experiment/experiment.h"

DWORD WINAPI WorkerProc(LPVOID parameter) {
  const int index = (int)(intptr_t)parameter;
  bool stop = false;

  // Our ThreadTable slot may still be empty: main stores the handle only once
  // the creation returns. The pseudo-handle is valid from the first
  // instruction.
  if (!SetThreadPriorityBoost(GetCurrentThread(), TRUE)) {
    printf("what?????????????????????\n");
    return (DWORD)index;
  }
  if (!SetThreadPriority(GetCurrentThread(), PriorityValues[index])) {
    return (DWORD)index;
  }

  while (!stop) {
    DoWorkSlice();

    EnterCriticalSection(&LogLock);
    if (LogCount < LOG_LIMIT) {
      LogEntries[LogCount] = (int8_t)index;
      ++LogCount;
      if (LogCount == LOG_LIMIT) {
        stop = true;
      }
    } else {
      stop = true;
    }
    LeaveCriticalSection(&LogLock);
  }
  return (DWORD)index;
}
