#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "app/report.h"
#include "experiment/experiment.h"

// Large enough that a full report costs a few hundred writes, not 65535.
#define OUTPUT_BUFFER_SIZE (64 * 1024)

// The exit status. A report lost to a full disk or a closed output must not
// end with success, so every write error is caught here in one flush.
static int FinishOutput(void) {
  errno = 0;
  const bool flushed = fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !ferror(stdout)) {
    return 0;
  }
  fprintf(stderr, "priority-trace: write error: %s\n",
          strerror(error != 0 ? error : EIO));
  return 1;
}

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  static char outputBuffer[OUTPUT_BUFFER_SIZE];
  setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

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
