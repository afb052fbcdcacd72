// SPDX-License-Identifier: MIT
// Handles of our own layer: small numbers that index one process-wide table,
// so that a stale or made-up handle is refused instead of dereferenced.
#ifndef PRIORITY_TRACE_LINUX_HANDLES_H
#define PRIORITY_TRACE_LINUX_HANDLES_H

#include <stddef.h>

#include "platform/platform.h"

enum HandleKind { HANDLE_KIND_THREAD = 1, HANDLE_KIND_PROCESS = 2 };

// Every object behind a handle starts with this header.
struct HandleObject {
  HandleKind kind;
};

// A zeroed object of the given size and kind, or NULL without memory.
HandleObject* NewHandleObject(size_t size, HandleKind kind);

// The handle for a new object, or NULL when the table cannot grow.
HANDLE RegisterHandle(HandleObject* object);

// The object behind a handle of the given kind, or NULL for a null, unknown
// or other-kind handle. Objects are never released, so the pointer stays good.
HandleObject* LookupHandle(HANDLE handle, HandleKind kind);

#endif
