// SPDX-License-Identifier: MIT
// Six busy threads at the levels above idle and one at the idle level, all
// sharing whatever processors the probe may use. The busy threads do the
// program's own slices of work and count them. The idle-level thread loses
// the processor at once after taking its level, as it does when the run
// log's lock is held by a thread preempted inside it, and then notes whether
// it got the processor back before the others had done a whole run's work.
// The measure is the work, not the clock, so that a slow or shared machine
// or a sanitizer's build stretches the run and the wait alike.
//
// Prints "back after N slices" or "not back after N slices".
#include <stdio.h>
#include <unistd.h>

#include <atomic>

#include "experiment/experiment.h"
#include "platform/platform.h"

namespace {

// The slices of a full run: one per entry, and one more for each of the
// six workers that then find the log full.
const long kRunSlices = LOG_LIMIT + WORKER_COUNT - 1;

std::atomic<bool> Stop;
std::atomic<long> Slices;
std::atomic<long> BackAfter{-1};

DWORD WINAPI Busy(LPVOID level) {
  SetThreadPriority(GetCurrentThread(), *(const int32_t*)level);
  while (!Stop.load(std::memory_order_relaxed)) {
    DoWorkSlice();
    Slices.fetch_add(1, std::memory_order_relaxed);
  }
  return 0;
}

DWORD WINAPI IdleLevel(LPVOID) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
  usleep(1000);
  if (!Stop) BackAfter = Slices.load();
  return 0;
}

}  // namespace

int main() {
  HANDLE threads[WORKER_COUNT];
  threads[0] = CreateThread(NULL, 0, IdleLevel, NULL, 0, NULL);
  // Every level above the idle one, by rank.
  for (int rank = 1; rank < WORKER_COUNT; ++rank) {
    const int32_t* level = &PriorityValues[LevelOrder.workerOfRank[rank]];
    threads[rank] = CreateThread(NULL, 0, Busy, (LPVOID)level, 0, NULL);
  }
  while (BackAfter < 0 && Slices < kRunSlices) usleep(1000);
  Stop = true;
  for (HANDLE thread : threads) WaitForSingleObject(thread, INFINITE);
  if (BackAfter >= 0) {
    printf("back after %ld slices\n", BackAfter.load());
  } else {
    printf("not back after %ld slices\n", kRunSlices);
  }
  return 0;
}
