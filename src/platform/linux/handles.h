// Handles of our own layer: small numbers that index one process-wide table,
// so that a stale or made-up handle is refused instead of dereferenced.
#ifndef PRIORITY_TRACE_LINUX_HANDLES_H
#define PRIORITY_TRACE_LINUX_HANDLES_H

#include "platform/platform.h"

enum HandleKind { HANDLE_KIND_THREAD = 1, HANDLE_KIND_PROCESS = 2 };

// Every object behind a handle starts with this header.
struct HandleObject {
  HandleKind kind;
};

// The handle for a new object, or NULL when the table cannot grow.
HANDLE RegisterHandle(HandleObject* object);

// The object behind a handle of the given kind, or NULL for a null, unknown
// or other-kind handle. Objects are never released, so the pointer stays good.
HandleObject* LookupHandle(HANDLE handle, HandleKind kind);

#endif
