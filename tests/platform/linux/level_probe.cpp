// SPDX-License-Identifier: MIT
// Applies each of the seven levels through the platform layer, once from the
// thread itself (pseudo-handle) and once from outside (its handle), and prints
// what the kernel then holds for that thread, and the process's class.
//
// Line: "RANK NAME HOW ok=R policy=P nice=N priority=Q", RANK 0 (IDLE) to 6,
// NAME as trace-plot shows the level.
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "experiment/priority_levels.h"
#include "platform/linux/sched_attr.h"
#include "platform/platform.h"

namespace {

int ValueOfRank(int rank) {
  return PriorityValues[LevelOrder.workerOfRank[rank]];
}

void Print(int level, const char* how, BOOL ok, pid_t tid) {
  const char* name = ShortLevelName(LevelOrder.workerOfRank[level]);
  SchedAttr attr;
  if (GetSchedAttr(tid, &attr) != 0) {
    printf("%d %s %s ok=%d unreadable\n", level, name, how, ok);
    return;
  }
  printf("%d %s %s ok=%d policy=%u nice=%d priority=%u\n", level, name, how, ok,
         attr.policy, attr.nice, attr.priority);
}

int CurrentLevel;

DWORD WINAPI SetOwnLevel(LPVOID) {
  const BOOL ok =
      SetThreadPriority(GetCurrentThread(), ValueOfRank(CurrentLevel));
  Print(CurrentLevel, "pseudo", ok, (pid_t)syscall(SYS_gettid));
  return 0;
}

std::atomic<bool> Release;

DWORD WINAPI Park(LPVOID) {
  while (!Release) usleep(1000);
  return 0;
}

}  // namespace

int main() {
  for (CurrentLevel = 0; CurrentLevel < WORKER_COUNT; ++CurrentLevel) {
    WaitForSingleObject(CreateThread(NULL, 0, SetOwnLevel, NULL, 0, NULL),
                        INFINITE);
    fflush(stdout);

    Release = false;
    DWORD tid = 0;
    HANDLE parked = CreateThread(NULL, 0, Park, NULL, 0, &tid);
    const BOOL ok = SetThreadPriority(parked, ValueOfRank(CurrentLevel));
    Print(CurrentLevel, "handle", ok, (pid_t)tid);
    Release = true;
    WaitForSingleObject(parked, INFINITE);
  }
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  printf("class %u\n", (unsigned)GetPriorityClass(process));
  return 0;
}
