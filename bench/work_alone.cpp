// SPDX-License-Identifier: MIT
// The load a full run must carry, and nothing else: the same 65541 slices of
// work shared by seven threads of the platform layer, with no lock, no run
// log and no output. What priority-trace costs beyond this is its overhead.
#include <atomic>

#include "experiment/experiment.h"

namespace {

// 65535 appends, and one last slice for each of the six other workers.
constexpr int kSlices = LOG_LIMIT + WORKER_COUNT - 1;

std::atomic<int> SlicesTaken;

DWORD WINAPI Work(LPVOID) {
  while (SlicesTaken.fetch_add(1, std::memory_order_relaxed) < kSlices) {
    DoWorkSlice();
  }
  return 0;
}

}  // namespace

int main() {
  HANDLE threads[WORKER_COUNT];
  for (HANDLE& thread : threads) {
    thread = CreateThread(NULL, 0, Work, NULL, 0, NULL);
  }
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
  }
  return 0;
}
