// SPDX-License-Identifier: MIT
// The kernel's accounting of each worker of a run, read from outside it:
// /proc/PID/task/TID's schedstat (run and wait time), stat (processor,
// policy, nice or real-time priority), status (involuntary switches) and
// sched (migrations, where the kernel has it), sampled by a thread of the lab
// while the run goes on.
#ifndef PRIORITY_LAB_RUN_SAMPLER_H
#define PRIORITY_LAB_RUN_SAMPLER_H

#include <dirent.h>
#include <sys/types.h>
#include <time.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "experiment/priority_levels.h"
#include "io/owned_fd.h"
#include "model/placement.h"
#include "results/run.h"

// Sampling periods: on a processor of its own, and sharing one with the run.
inline constexpr double kFinePeriod = 0.003;
inline constexpr double kCoarsePeriod = 0.050;

// One reading of one thread.
struct ThreadReading {
  int sample = 0;            // the sweep that read it
  double run = 0, wait = 0;  // seconds, since the thread began
  long turns = 0;            // times it was given a processor
  int cpu = -1;
  char state = '?';
  int policy = 0, nice = 0, rtPriority = 0;
  long migrations = -1;  // -1: the kernel shows none
  long involuntary = -1;
};

// A worker as its readings (one at least) show it: its settings and times as
// last read, its run time when it was first seen at them, and what it ran
// before it was first seen, on the processor it was seen on.
SampledLevel LevelOf(pid_t tid, const std::vector<ThreadReading>& readings);

// Each worker's readings by sample (null where it was not read), by rank.
using BySample = std::array<std::vector<const ThreadReading*>, WORKER_COUNT>;

// Between each two samples, the processor time each worker got, on the
// processor the later one found it on, and whether it was runnable (it ran
// or waited to): the intervals of the placement model, and each level's
// time on each processor. times and each worker's entries go by sample,
// sample.samples of them.
void AddIntervals(const BySample& bySample, const std::vector<double>& times,
                  RunSample& sample);

// From the workers' readings by sample, the samples' times and each busy
// program's run time by sample (-1 where not read): the window in which
// all seven ran and the end wait after it, into beside (BesideSample).
void AddAllRanWindow(const BySample& bySample, const std::vector<double>& times,
                     const std::vector<std::vector<double>>& busyRuns,
                     BesideSample& beside);

// A thread's /proc stat line into reading: its state (field 3 of proc(5)),
// nice (19), processor (39), real-time priority (40) and policy (41), the
// fields counted after the command's last closing parenthesis (a command
// may hold spaces and parentheses); false where the line ends before the
// policy.
bool ParseThreadStat(const char* text, ThreadReading& reading);

// /proc/stat whole (its first 1 MiB, which holds every cpuN line), "" where
// it cannot be read.
std::string ReadProcessorTimes();

// /proc/stat as the run began and ended, and when it began: on the wall
// clock and the monotonic one.
struct ProcessorReadings {
  std::string start, end;
  timespec startedAt{};
  double startedMonotonic = -1;
};

// Samples one child from Start to Stop; made and used by one thread.
class Sampler {
 public:
  Sampler() = default;
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;
  ~Sampler();

  // Begins on a processor of labCpus outside runCpus where there is one,
  // else more coarsely on the lab's own.
  void Start(pid_t pid, const std::vector<int>& runCpus,
             const std::vector<int>& labCpus);
  // Ends the sampling (the child's end ends it too) and tells the workers
  // apart.
  RunSample Stop();
  // The processors' counters from Start and Stop.
  const ProcessorReadings& Readings() const { return readings_; }
  // Before the run is started: the busy programs beside it, read once now
  // and then at every sample.
  void WatchBeside(const std::vector<pid_t>& pids);

 private:
  // Samples until Stop or the child's end.
  void Loop();
  void PinToOwnCpu();
  // Each thread of the child not yet tracked, opened; failure_ says why a
  // thread still listed could not be, or there are too many.
  void TrackNewThreads(int task, DIR* list);
  // A reading of each tracked thread not yet gone.
  void ReadTracked(int sample);

  struct Tracked {
    pid_t tid = 0;
    OwnedFd stat, schedstat, status, sched;  // sched where the kernel has it
    std::vector<ThreadReading> readings;
    bool gone = false;
  };
  // False where the thread ended or its files could not be read whole.
  static bool ReadThread(const Tracked& one, ThreadReading& reading);
  static void CloseAll(Tracked& one);
  // The busy programs' run time at this sample.
  void ReadBeside(int sample);
  // Their run time and the program's over the samples' window.
  BesideSample BesideOf() const;

  struct Busy {
    OwnedFd schedstat;
    double before = -1;        // seconds as read before the run; -1: not read
    std::vector<double> runs;  // seconds by sample; -1 where not read
  };
  std::vector<Busy> busy_;
  double beforeTime_ = 0;  // the lab's clock at that first reading

  pid_t pid_ = 0;
  unsigned long long startTime_ = 0;
  double period_ = kCoarsePeriod;
  int cpu_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<Tracked> tracked_;
  std::vector<double> times_;
  std::string failure_;
  bool running_ = false;
  ProcessorReadings readings_;
};

// Tells the workers apart among the threads read: every thread but the main
// one, in the order they were made (thread ids, from the process's), must be
// the seven workers by worker index, and their settings must rise with the
// level as the layer maps it (IDLE alone on SCHED_IDLE under a fair policy,
// never a lower level above a higher one). False with why, else the levels
// by rank.
bool IdentifyWorkers(pid_t pid, const std::vector<pid_t>& tids,
                     const std::vector<ThreadReading>& last,
                     std::array<int, WORKER_COUNT>& indexOfRank,
                     std::string& why);

#endif
