// SPDX-License-Identifier: MIT
// A stand-in whose seven threads the sampler's test knows: made in worker
// index order like the program's, each pins itself to the processor given
// for it and takes its level's setting (IDLE on SCHED_IDLE, the others nice
// 14, 12, 10, 8, 6, 4 from LOWEST up), keeps busy for a while and ends.
//   pinned-threads SECONDS CPU0,...,CPU6 [swapped|six]
// swapped: IDLE and TIME_CRITICAL trade settings; six: only six threads.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "experiment/priority_levels.h"

namespace {

double Seconds = 0.3;
int Cpu[WORKER_COUNT];
bool Swapped = false;

// The nice of a fair rank, or -1 for SCHED_IDLE.
int NiceOfRank(int rank) { return rank == 0 ? -1 : 16 - 2 * rank; }

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void* Work(void* argument) {
  const int index = static_cast<int>(reinterpret_cast<intptr_t>(argument));
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(Cpu[index], &cpus);
  if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) std::_Exit(3);
  int rank = LevelOrder.rankOfWorker[index];
  if (Swapped && (rank == 0 || rank == WORKER_COUNT - 1)) {
    rank = WORKER_COUNT - 1 - rank;
  }
  const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  if (NiceOfRank(rank) < 0) {
    sched_param none = {};
    if (sched_setscheduler(0, SCHED_IDLE, &none) != 0) std::_Exit(4);
  } else if (setpriority(PRIO_PROCESS, tid, NiceOfRank(rank)) != 0) {
    std::_Exit(5);
  }
  volatile double sink = 1;
  for (const double end = Now() + Seconds; Now() < end;) {
    for (int i = 0; i < 10000; ++i) sink = sink * 1.0000001 + 1e-9;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Seconds = std::atof(argv[1]);
  std::string list = argv[2];
  for (int index = 0; index < WORKER_COUNT; ++index) {
    Cpu[index] = std::atoi(list.c_str());
    const std::size_t comma = list.find(',');
    list = comma == std::string::npos ? "" : list.substr(comma + 1);
  }
  const std::string mode = argc > 3 ? argv[3] : "";
  Swapped = mode == "swapped";
  const int count = mode == "six" ? WORKER_COUNT - 1 : WORKER_COUNT;
  std::vector<pthread_t> threads(count);
  for (int index = 0; index < count; ++index) {
    // A new thread takes its maker's processors: it starts where it stays.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(Cpu[index], &cpus);
    if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) return 3;
    if (pthread_create(&threads[index], nullptr, Work,
                       reinterpret_cast<void*>(static_cast<intptr_t>(index))) !=
        0) {
      return 6;
    }
  }
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
  return 0;
}
