// SPDX-License-Identifier: MIT
#include "experiment/experiment.h"

HANDLE ThreadTable[WORKER_COUNT];

int8_t LogEntries[LOG_LIMIT];
int32_t LogCount;
CRITICAL_SECTION LogLock;
