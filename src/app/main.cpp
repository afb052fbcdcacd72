// SPDX-License-Identifier: MIT
#include <stdint.h>
#include <stdio.h>

#include "app/output.h"
#include "app/report.h"
#include "app/system_words.h"
#include "experiment/experiment.h"

// Why a worker could not be made, after the report.
static void TellCreationFailures(int failed, DWORD reason) {
  char words[256];
  SystemWords(reason, words, sizeof words);
  fprintf(stderr, "priority-trace: %d of %d workers could not be created: %s\n",
          failed, WORKER_COUNT, words);
}

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  SetUpOutput();

  // The run counters live here, in main, and the report tallies into them.
  int32_t runCounts[WORKER_COUNT] = {0};

  InitializeCriticalSection(&LogLock);

  // A worker that could not be made leaves its level out of the run: the
  // report is still printed, but the run is a failure.
  int failed = 0;
  DWORD firstReason = 0;
  for (int index = 0; index < WORKER_COUNT; ++index) {
    ThreadTable[index] =
        CreateThread(NULL, 0, WorkerProc, (LPVOID)(intptr_t)index, 0, NULL);
    if (ThreadTable[index] == NULL && failed++ == 0) {
      firstReason = GetLastError();
    }
  }

  for (int index = 0; index < WORKER_COUNT; ++index) {
    WaitForSingleObject(ThreadTable[index], INFINITE);
  }

  PrintReport(runCounts);

  const int status = FinishOutput();
  if (failed > 0) {
    TellCreationFailures(failed, firstReason);
    return 1;
  }
  return status;
}
