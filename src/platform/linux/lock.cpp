// SPDX-License-Identifier: MIT
#include <sched.h>

#include "platform/platform.h"

// How often a waiter tries again before it sleeps (the count the system uses
// for its own heap lock). A log append holds the lock for well under a
// microsecond, while a waiter that sleeps leaves its processor idle and takes
// long to wake: with this spin, seven threads on seven processors run about
// as long as their work alone, and markedly longer with little or none
// (docs/performance.md). On one processor the owner cannot run while we
// spin, so there a waiter sleeps at once.
#define LOCK_SPIN_COUNT 4000

static int SpinCount(void) {
  cpu_set_t processors;
  if (sched_getaffinity(0, sizeof processors, &processors) != 0) {
    return 0;
  }
  return CPU_COUNT(&processors) > 1 ? LOCK_SPIN_COUNT : 0;
}

void InitializeCriticalSection(CRITICAL_SECTION* lock) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // The system's critical sections may be re-entered by their owner.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&lock->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  lock->spinCount = SpinCount();
}

// A waiter waits as long as it takes: after the spin it sleeps, no time-out.
void EnterCriticalSection(CRITICAL_SECTION* lock) {
  for (int spin = 0; spin < lock->spinCount; ++spin) {
    if (pthread_mutex_trylock(&lock->mutex) == 0) {
      return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  pthread_mutex_lock(&lock->mutex);
}

void LeaveCriticalSection(CRITICAL_SECTION* lock) {
  pthread_mutex_unlock(&lock->mutex);
}
