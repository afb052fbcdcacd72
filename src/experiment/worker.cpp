// SPDX-License-Identifier: MIT
#include <stdio.h>

#include "experiment/experiment.h"

bool AppendEntry(int index) {
  bool full;
  EnterCriticalSection(&LogLock);
  if (LogCount < LOG_LIMIT) {
    LogEntries[LogCount] = (int8_t)index;
    ++LogCount;
    full = LogCount == LOG_LIMIT;
  } else {
    full = true;
  }
  LeaveCriticalSection(&LogLock);
  return full;
}

DWORD WINAPI WorkerProc(LPVOID parameter) {
  const int index = (int)(intptr_t)parameter;

  // Our ThreadTable slot may still be empty: main stores the handle only once
  // the creation returns. The pseudo-handle is valid from the first
  // instruction.
  if (!SetThreadPriorityBoost(GetCurrentThread(), TRUE)) {
    printf(REFUSAL_MESSAGE);
    return (DWORD)index;
  }
  if (!SetThreadPriority(GetCurrentThread(), PriorityValues[index])) {
    return (DWORD)index;
  }

  bool stop = false;
  while (!stop) {
    DoWorkSlice();
    stop = AppendEntry(index);
  }
  return (DWORD)index;
}
