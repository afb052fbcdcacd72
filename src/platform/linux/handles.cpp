// SPDX-License-Identifier: MIT
#include "platform/linux/handles.h"

#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>

// Like the system's own, handles are multiples of four, never zero.
#define HANDLE_STRIDE 4

static pthread_mutex_t TableLock = PTHREAD_MUTEX_INITIALIZER;
static HandleObject** Table;
static size_t TableUsed;
static size_t TableSize;

HandleObject* NewHandleObject(size_t size, HandleKind kind) {
  HandleObject* object = (HandleObject*)calloc(1, size);
  if (object != NULL) {
    object->kind = kind;
  }
  return object;
}

HANDLE RegisterHandle(HandleObject* object) {
  HANDLE handle = NULL;
  pthread_mutex_lock(&TableLock);
  if (TableUsed == TableSize) {
    const size_t grown = TableSize == 0 ? 16 : TableSize * 2;
    HandleObject** table =
        (HandleObject**)realloc(Table, grown * sizeof *Table);
    if (table != NULL) {
      Table = table;
      TableSize = grown;
    }
  }
  if (TableUsed < TableSize) {
    Table[TableUsed] = object;
    ++TableUsed;
    handle = (HANDLE)(uintptr_t)(TableUsed * HANDLE_STRIDE);
  }
  pthread_mutex_unlock(&TableLock);
  return handle;
}

HandleObject* LookupHandle(HANDLE handle, HandleKind kind) {
  const uintptr_t value = (uintptr_t)handle;
  if (value == 0 || value % HANDLE_STRIDE != 0) {
    return NULL;
  }
  HandleObject* object = NULL;
  pthread_mutex_lock(&TableLock);
  const size_t slot = value / HANDLE_STRIDE - 1;
  if (slot < TableUsed && Table[slot]->kind == kind) {
    object = Table[slot];
  }
  pthread_mutex_unlock(&TableLock);
  return object;
}
