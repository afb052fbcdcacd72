// SPDX-License-Identifier: MIT
// The scheduling experiment: seven workers, one per thread priority level,
// take turns appending their index to one shared run log.
#ifndef PRIORITY_TRACE_EXPERIMENT_H
#define PRIORITY_TRACE_EXPERIMENT_H

#include <stdint.h>

#include "experiment/priority_levels.h"
#include "platform/platform.h"

#define WORK_PASSES 1000
#define WORK_INPUT 1024.0
// 0xFFFF, not 65536: the log is full one entry short of a round number.
#define LOG_LIMIT 65535

// What a worker whose boost switch is refused prints, before any report.
#define REFUSAL_MESSAGE "what?????????????????????\n"

// Written only by main, as each creation returns.
extern HANDLE ThreadTable[WORKER_COUNT];

// The run log. While any worker runs, touched only under LogLock.
extern int8_t LogEntries[LOG_LIMIT];
extern int32_t LogCount;
extern CRITICAL_SECTION LogLock;

// One slice of the load: WORK_PASSES passes of log, exp and log10.
void DoWorkSlice(void);

// Appends index to the run log under LogLock, unless it is full already.
// True when the log is full: this worker's append filled it, or it was.
bool AppendEntry(int index);

// The thread routine; the start parameter is the worker index.
DWORD WINAPI WorkerProc(LPVOID parameter);

#endif
