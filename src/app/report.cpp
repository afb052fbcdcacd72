#include "app/report.h"

#include <stddef.h>
#include <stdio.h>

#include "app/priority_classes.h"

void PrintReport(int32_t runCounts[WORKER_COUNT]) {
  // No worker is left, so the log is read without its lock.
  for (int32_t pos = 0; pos < LogCount; ++pos) {
    const int e = LogEntries[pos];
    ++runCounts[e];
    printf("thread[%d] with priority %s\n", e, PriorityNames[e]);
  }

  printf("********************************\n\n");

  for (int i = 0; i < WORKER_COUNT; ++i) {
    printf("thread[%d] with priority %s runs %d\n", i, PriorityNames[i],
           (int)runCounts[i]);
  }

  // A failed opening gives a null handle, and the query on it gives 0.
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  const char* name = PriorityClassName(GetPriorityClass(process));
  if (name != NULL) {
    printf("%s", name);
  }
}
