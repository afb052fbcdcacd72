// SPDX-License-Identifier: MIT
#include "platform/linux/thread.h"

#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/linux/errors.h"
#include "platform/linux/handles.h"

// The same value the system uses for the calling thread.
#define CURRENT_THREAD_PSEUDO_HANDLE ((HANDLE)(intptr_t)-2)

struct ThreadObject {
  HandleObject header;
  pthread_t thread;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  pid_t tid;     // 0 until the thread has started
  bool ended;    // its routine has returned: the id is no longer safe
  bool joining;  // one waiter is joining it; the others wait for that
  bool joined;   // it is gone, thread-local destructors and all
};

pid_t CurrentTid(void) { return (pid_t)syscall(SYS_gettid); }

static void* ThreadStart(void* argument) {
  ThreadObject* object = (ThreadObject*)argument;

  pthread_mutex_lock(&object->mutex);
  object->tid = CurrentTid();
  pthread_cond_broadcast(&object->changed);
  pthread_mutex_unlock(&object->mutex);

  object->routine(object->parameter);

  // Once ended is set under the mutex, nobody uses the id again: the kernel
  // may hand it to a new thread as soon as this one is gone.
  pthread_mutex_lock(&object->mutex);
  object->ended = true;
  pthread_cond_broadcast(&object->changed);
  pthread_mutex_unlock(&object->mutex);
  return NULL;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  (void)attributes;
  // Suspended starts and other flags are not carried over.
  if (routine == NULL || flags != 0) {
    SetLastError(EINVAL);
    return NULL;
  }
  ThreadObject* object =
      (ThreadObject*)NewHandleObject(sizeof(ThreadObject), HANDLE_KIND_THREAD);
  if (object == NULL) {
    SetLastError(ENOMEM);
    return NULL;
  }
  object->routine = routine;
  object->parameter = parameter;
  pthread_mutex_init(&object->mutex, NULL);
  pthread_cond_init(&object->changed, NULL);

  HANDLE handle = RegisterHandle(&object->header);
  if (handle == NULL) {
    SetLastError(ENOMEM);
    return NULL;
  }

  pthread_attr_t threadAttributes;
  pthread_attr_init(&threadAttributes);
  if (stackSize != 0) {
    pthread_attr_setstacksize(&threadAttributes, stackSize);
  }
  const int created =
      pthread_create(&object->thread, &threadAttributes, ThreadStart, object);
  pthread_attr_destroy(&threadAttributes);
  if (created != 0) {
    // The registered slot stays behind as a thread that has already ended.
    object->ended = true;
    object->joined = true;
    SetLastError((DWORD)created);
    return NULL;
  }

  if (threadId != NULL) {
    pthread_mutex_lock(&object->mutex);
    while (object->tid == 0) {
      pthread_cond_wait(&object->changed, &object->mutex);
    }
    *threadId = (DWORD)object->tid;
    pthread_mutex_unlock(&object->mutex);
  }
  return handle;
}

HANDLE GetCurrentThread(void) { return CURRENT_THREAD_PSEUDO_HANDLE; }

static ThreadObject* LookupThread(HANDLE thread) {
  return (ThreadObject*)LookupHandle(thread, HANDLE_KIND_THREAD);
}

BOOL IsThreadHandle(HANDLE thread) {
  return thread == CURRENT_THREAD_PSEUDO_HANDLE || LookupThread(thread) != NULL;
}

BOOL WithLiveThread(HANDLE thread, BOOL (*apply)(pid_t tid, void* context),
                    void* context) {
  if (thread == CURRENT_THREAD_PSEUDO_HANDLE) {
    return apply(CurrentTid(), context);
  }
  ThreadObject* object = LookupThread(thread);
  if (object == NULL) {
    return FALSE;
  }
  BOOL result = FALSE;
  pthread_mutex_lock(&object->mutex);
  while (object->tid == 0 && !object->ended) {
    pthread_cond_wait(&object->changed, &object->mutex);
  }
  if (!object->ended) {
    result = apply(object->tid, context);
  }
  pthread_mutex_unlock(&object->mutex);
  return result;
}

// Absolute CLOCK_REALTIME deadline for a wait of the given length.
static struct timespec DeadlineAfter(DWORD milliseconds) {
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += (long)(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

// A wait returns once the thread is gone entirely, as the system's does,
// not merely once its routine has returned: its thread-local destructors have
// run by then. One waiter joins; any others wait for it on the condition.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  ThreadObject* object = LookupThread(handle);
  if (object == NULL) {
    return WAIT_FAILED;
  }
  const bool forever = milliseconds == INFINITE;
  const struct timespec deadline = DeadlineAfter(forever ? 0 : milliseconds);
  DWORD result = WAIT_OBJECT_0;
  pthread_mutex_lock(&object->mutex);
  while (!object->joined) {
    if (!object->joining) {
      object->joining = true;
      pthread_mutex_unlock(&object->mutex);
      const int joined =
          forever ? pthread_join(object->thread, NULL)
                  : pthread_timedjoin_np(object->thread, NULL, &deadline);
      pthread_mutex_lock(&object->mutex);
      object->joining = false;
      object->joined = joined == 0;
      pthread_cond_broadcast(&object->changed);
      if (joined != 0) {
        result = joined == ETIMEDOUT ? WAIT_TIMEOUT : WAIT_FAILED;
        break;
      }
    } else if (forever) {
      pthread_cond_wait(&object->changed, &object->mutex);
    } else if (pthread_cond_timedwait(&object->changed, &object->mutex,
                                      &deadline) == ETIMEDOUT) {
      result = object->joined ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
      break;
    }
  }
  pthread_mutex_unlock(&object->mutex);
  return result;
}
