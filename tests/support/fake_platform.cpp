// SPDX-License-Identifier: MIT
#include "fake_platform.h"

#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>

#include "experiment/experiment.h"

namespace {

#define CURRENT_THREAD ((HANDLE)(intptr_t)-2)
#define PROCESS_HANDLE ((HANDLE)(intptr_t)0x400)
#define OTHER_RIGHTS_HANDLE ((HANDLE)(intptr_t)0x404)

struct Config {
  std::set<int> boostRefused;
  std::set<int> priorityRefused;
  std::set<int> createFails;
  std::set<int> late;
  DWORD priorityClass = 0x20;
  bool trace = false;
};

Config TheConfig;
std::once_flag ConfigOnce;
thread_local int CurrentWorker = -1;

struct FakeThread {
  pthread_t thread;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  int worker;
  bool ended;  // under EndedLock
  std::once_flag joined;
};

pthread_cond_t EndedChanged = PTHREAD_COND_INITIALIZER;
pthread_mutex_t EndedLock = PTHREAD_MUTEX_INITIALIZER;
int EndedCount;

// Every thread made, kept for good, as the system keeps a thread's handle
// until it is closed, which the program never does; a handle not among them
// is refused.
std::mutex ThreadsLock;
std::set<FakeThread*>* const Threads = new std::set<FakeThread*>;

thread_local DWORD LastError;

FakeThread* Lookup(HANDLE handle) {
  std::lock_guard<std::mutex> hold(ThreadsLock);
  FakeThread* thread = static_cast<FakeThread*>(handle);
  return Threads->count(thread) != 0 ? thread : nullptr;
}

// The worker a handle stands for (the caller for the pseudo-handle), or -2
// for a handle that names no thread.
int WorkerOf(HANDLE handle) {
  if (handle == CURRENT_THREAD) return CurrentWorker;
  const FakeThread* thread = Lookup(handle);
  return thread != nullptr ? thread->worker : -2;
}

std::set<int> ParseList(const std::string& list) {
  std::set<int> values;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma - start);
    if (!item.empty()) {
      values.insert(atoi(item.c_str()));
    }
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  return values;
}

void Parse(const char* words) {
  Config config;
  std::string all = words != nullptr ? words : "";
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(' ', start);
    if (end == std::string::npos) end = all.size();
    const std::string word = all.substr(start, end - start);
    const size_t equals = word.find('=');
    const std::string key = word.substr(0, equals);
    const std::string value =
        equals == std::string::npos ? "" : word.substr(equals + 1);
    if (key == "boost-refused") {
      config.boostRefused = ParseList(value);
    } else if (key == "priority-refused") {
      config.priorityRefused = ParseList(value);
    } else if (key == "create-fails") {
      config.createFails = ParseList(value);
    } else if (key == "late") {
      config.late = ParseList(value);
    } else if (key == "class") {
      config.priorityClass = strtoul(value.c_str(), nullptr, 0);
    } else if (key == "trace") {
      config.trace = true;
    } else if (!key.empty()) {
      // A mistyped word would make a test pass for the wrong reason.
      fprintf(stderr, "fake platform: unknown word \"%s\"\n", word.c_str());
      abort();
    }
    start = end + 1;
  }
  TheConfig = config;
}

const Config& Current() {
  std::call_once(ConfigOnce, [] { Parse(getenv("PRIORITY_TRACE_FAKE")); });
  return TheConfig;
}

// One whole line per call, so that lines of several workers never mix.
void Trace(const char* format, ...) {
  if (!Current().trace) return;
  char text[160];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  fprintf(stderr, "worker %d %s\n", CurrentWorker, text);
}

void* Start(void* argument) {
  FakeThread* thread = static_cast<FakeThread*>(argument);
  CurrentWorker = thread->worker;
  thread->routine(thread->parameter);
  pthread_mutex_lock(&EndedLock);
  thread->ended = true;
  ++EndedCount;
  pthread_cond_broadcast(&EndedChanged);
  pthread_mutex_unlock(&EndedLock);
  return nullptr;
}

}  // namespace

void FakePlatformConfigure(const char* words) {
  std::call_once(ConfigOnce, [] {});
  Parse(words);
}

void FakePlatformActAsWorker(int index) { CurrentWorker = index; }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  const int worker = (int)(intptr_t)parameter;
  Trace("create worker=%d stack=%zu flags=%u", worker, (size_t)stackSize,
        (unsigned)flags);
  (void)threadId;
  if (Current().createFails.count(worker) != 0) {
    LastError = EAGAIN;  // what the system gives when out of threads
    return NULL;
  }
  FakeThread* thread =
      new FakeThread{{}, routine, parameter, worker, false, {}};
  std::lock_guard<std::mutex> hold(ThreadsLock);
  const int created = pthread_create(&thread->thread, nullptr, Start, thread);
  if (created != 0) {
    delete thread;
    LastError = (DWORD)created;
    return NULL;
  }
  Threads->insert(thread);
  return thread;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  FakeThread* thread = Lookup(handle);
  if (thread == nullptr) {
    return WAIT_FAILED;
  }
  Trace("wait infinite=%d", milliseconds == INFINITE);
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  const long long nanoseconds =
      deadline.tv_nsec + (long long)(milliseconds % 1000) * 1000000;
  deadline.tv_sec += milliseconds / 1000 + nanoseconds / 1000000000;
  deadline.tv_nsec = nanoseconds % 1000000000;
  pthread_mutex_lock(&EndedLock);
  bool ended = thread->ended;
  while (!ended) {
    if (milliseconds == INFINITE) {
      pthread_cond_wait(&EndedChanged, &EndedLock);
    } else if (pthread_cond_timedwait(&EndedChanged, &EndedLock, &deadline) ==
               ETIMEDOUT) {
      ended = thread->ended;
      break;
    }
    ended = thread->ended;
  }
  pthread_mutex_unlock(&EndedLock);
  if (!ended) {
    return WAIT_TIMEOUT;
  }
  // Gone entirely, as the system's wait has it; joined once for all waiters.
  std::call_once(thread->joined,
                 [thread] { pthread_join(thread->thread, nullptr); });
  return WAIT_OBJECT_0;
}

HANDLE GetCurrentThread(void) { return CURRENT_THREAD; }

BOOL SetThreadPriorityBoost(HANDLE thread, BOOL disableBoost) {
  Trace("boost current=%d disable=%d", thread == CURRENT_THREAD, disableBoost);
  const int worker = WorkerOf(thread);
  return worker != -2 && Current().boostRefused.count(worker) == 0;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  Trace("priority current=%d value=%d", thread == CURRENT_THREAD, priority);
  const int worker = WorkerOf(thread);
  return worker != -2 && LevelRank(priority) >= 0 &&
         Current().priorityRefused.count(worker) == 0;
}

DWORD GetLastError(void) { return LastError; }

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer,
                     DWORD size, va_list*) {
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == NULL) return 0;
  char text[256];
  const char* words = strerror_r((int)messageId, text, sizeof text);
  const size_t length = strlen(words);
  if (length >= size) return 0;
  memcpy(buffer, words, length + 1);
  return (DWORD)length;
}

void InitializeCriticalSection(CRITICAL_SECTION* lock) {
  Trace("lock-init");
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&lock->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(CRITICAL_SECTION* lock) {
  if (Current().late.count(CurrentWorker) != 0) {
    // Every other worker that is created must have ended.
    const int others = WORKER_COUNT - (int)Current().createFails.size() - 1;
    pthread_mutex_lock(&EndedLock);
    while (EndedCount < others) {
      pthread_cond_wait(&EndedChanged, &EndedLock);
    }
    pthread_mutex_unlock(&EndedLock);
  }
  pthread_mutex_lock(&lock->mutex);
}

void LeaveCriticalSection(CRITICAL_SECTION* lock) {
  pthread_mutex_unlock(&lock->mutex);
}

DWORD GetCurrentProcessId(void) { return (DWORD)getpid(); }

HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId) {
  Trace("open-process access=0x%x inherit=%d own=%d", (unsigned)access,
        inheritHandle, processId == (DWORD)getpid());
  if (processId != (DWORD)getpid()) return NULL;
  return (access & PROCESS_QUERY_INFORMATION) != 0 ? PROCESS_HANDLE
                                                   : OTHER_RIGHTS_HANDLE;
}

DWORD GetPriorityClass(HANDLE process) {
  return process == PROCESS_HANDLE ? Current().priorityClass : 0;
}
