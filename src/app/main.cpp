// SPDX-License-Identifier: MIT
#include <stdint.h>

#include "app/output.h"
#include "app/report.h"
#include "experiment/experiment.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  SetUpOutput();

  // The run counters live here, in main, and the report tallies into them.
  int32_t runCounts[WORKER_COUNT] = {0};

  InitializeCriticalSection(&LogLock);

  for (int index = 0; index < WORKER_COUNT; ++index) {
    ThreadTable[index] =
        CreateThread(NULL, 0, WorkerProc, (LPVOID)(intptr_t)index, 0, NULL);
  }

  for (int index = 0; index < WORKER_COUNT; ++index) {
    WaitForSingleObject(ThreadTable[index], INFINITE);
  }

  PrintReport(runCounts);

  return FinishOutput();
}
