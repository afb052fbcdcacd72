// SPDX-License-Identifier: MIT
#include "fake_platform.h"

#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "experiment/experiment.h"

namespace {

#define CURRENT_THREAD ((HANDLE)(intptr_t)-2)
#define PROCESS_HANDLE ((HANDLE)(intptr_t)0x400)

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
};

pthread_cond_t EndedChanged = PTHREAD_COND_INITIALIZER;
pthread_mutex_t EndedLock = PTHREAD_MUTEX_INITIALIZER;
int EndedCount;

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
    errno = EAGAIN;  // as a system out of threads says
    return NULL;
  }
  FakeThread* thread = new FakeThread{{}, routine, parameter, worker};
  if (pthread_create(&thread->thread, nullptr, Start, thread) != 0) {
    delete thread;
    return NULL;
  }
  // Kept for good, as the system keeps a thread's handle until it is
  // closed, which the program never does.
  static std::mutex ThreadsLock;
  static std::vector<FakeThread*>* Threads = new std::vector<FakeThread*>;
  std::lock_guard<std::mutex> hold(ThreadsLock);
  Threads->push_back(thread);
  return thread;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (handle == NULL) {
    return WAIT_FAILED;
  }
  Trace("wait infinite=%d", milliseconds == INFINITE);
  pthread_join(static_cast<FakeThread*>(handle)->thread, nullptr);
  return WAIT_OBJECT_0;
}

HANDLE GetCurrentThread(void) { return CURRENT_THREAD; }

BOOL SetThreadPriorityBoost(HANDLE thread, BOOL disableBoost) {
  Trace("boost current=%d disable=%d", thread == CURRENT_THREAD, disableBoost);
  return thread == CURRENT_THREAD &&
         Current().boostRefused.count(CurrentWorker) == 0;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  Trace("priority current=%d value=%d", thread == CURRENT_THREAD, priority);
  return thread == CURRENT_THREAD &&
         Current().priorityRefused.count(CurrentWorker) == 0;
}

void InitializeCriticalSection(CRITICAL_SECTION* lock) {
  Trace("lock-init");
  pthread_mutex_init(&lock->mutex, nullptr);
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
  return PROCESS_HANDLE;
}

DWORD GetPriorityClass(HANDLE process) {
  return process == PROCESS_HANDLE ? Current().priorityClass : 0;
}
