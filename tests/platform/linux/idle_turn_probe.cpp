// SPDX-License-Identifier: MIT
// Six busy threads at the levels above idle and one at the idle level, all
// sharing whatever processors the probe may use. The idle-level thread loses
// the processor at once after taking its level, as it does when the run log's
// lock is held by a thread preempted inside it, and then notes whether it got
// the processor back within a run's length.
//
// Prints "back after N ms" or "not back after N ms".
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "experiment/priority_levels.h"
#include "platform/platform.h"

namespace {

// About how long a whole run takes on one processor.
const int kRunMilliseconds = 1100;

// Every level above the idle one, by rank.
const int kBusyCount = WORKER_COUNT - 1;
const int32_t* BusyLevel(int i) {
  return &PriorityValues[LevelOrder.workerOfRank[i + 1]];
}

std::atomic<bool> Stop;
std::atomic<long> BackAfterNs{-1};

long NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000L + now.tv_nsec;
}

DWORD WINAPI Busy(LPVOID level) {
  SetThreadPriority(GetCurrentThread(), *(const int32_t*)level);
  while (!Stop.load(std::memory_order_relaxed)) {
  }
  return 0;
}

DWORD WINAPI IdleLevel(LPVOID start) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
  usleep(1000);
  if (!Stop) BackAfterNs = NowNs() - *(const long*)start;
  return 0;
}

}  // namespace

int main() {
  const long start = NowNs();
  HANDLE threads[kBusyCount + 1];
  threads[0] = CreateThread(NULL, 0, IdleLevel, (LPVOID)&start, 0, NULL);
  for (int i = 0; i < kBusyCount; ++i) {
    threads[i + 1] = CreateThread(NULL, 0, Busy, (LPVOID)BusyLevel(i), 0, NULL);
  }
  usleep(kRunMilliseconds * 1000);
  Stop = true;
  for (HANDLE thread : threads) WaitForSingleObject(thread, INFINITE);
  if (BackAfterNs >= 0) {
    printf("back after %ld ms\n", BackAfterNs / 1000000);
  } else {
    printf("not back after %d ms\n", kRunMilliseconds);
  }
  return 0;
}
