// SPDX-License-Identifier: MIT
// What the scheduling calls need from a thread handle.
#ifndef PRIORITY_TRACE_LINUX_THREAD_H
#define PRIORITY_TRACE_LINUX_THREAD_H

#include <sys/types.h>

#include "platform/platform.h"

// Calls apply with the kernel id of the thread that the handle names (the
// caller for the pseudo-handle) while that thread cannot end. Waits for a new
// thread to report its id. Returns FALSE, without calling apply, for a handle
// that names no thread or a thread that has ended.
BOOL WithLiveThread(HANDLE thread, BOOL (*apply)(pid_t tid, void* context),
                    void* context);

// The kernel id of the calling thread.
pid_t CurrentTid(void);

// Whether the handle names a thread, ended or not (the pseudo-handle does).
BOOL IsThreadHandle(HANDLE thread);

#endif
