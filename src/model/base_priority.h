// SPDX-License-Identifier: MIT
// The base priority Windows gives a thread at a level in a class, as Windows
// documents it: what priority-levels prints there, and what a model read
// from Windows must hold.
#ifndef PRIORITY_TRACE_MODEL_BASE_PRIORITY_H
#define PRIORITY_TRACE_MODEL_BASE_PRIORITY_H

#include "platform/platform.h"

// The class's own base, two below to two above it, 1 (16 in the realtime
// class) for the idle level and 15 (31) for the time-critical one.
int WindowsBasePriority(DWORD priorityClass, int level);

#endif
