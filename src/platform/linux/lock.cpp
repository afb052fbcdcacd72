#include "platform/platform.h"

// A plain mutex: a waiter sleeps as long as it takes, with no time-out.
void InitializeCriticalSection(CRITICAL_SECTION* lock) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // The system's critical sections may be re-entered by their owner.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&lock->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(CRITICAL_SECTION* lock) {
  pthread_mutex_lock(&lock->mutex);
}

void LeaveCriticalSection(CRITICAL_SECTION* lock) {
  pthread_mutex_unlock(&lock->mutex);
}
