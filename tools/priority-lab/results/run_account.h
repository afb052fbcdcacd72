// SPDX-License-Identifier: MIT
// What one sampled run comes to beside the placement model: the processor
// time the kernel gave each level against the model of where the balancer
// put it, the tallies against that time at each processor's speed, and the
// placement against the balanced ideal.
#ifndef PRIORITY_LAB_RESULTS_RUN_ACCOUNT_H
#define PRIORITY_LAB_RESULTS_RUN_ACCOUNT_H

#include <array>
#include <string>
#include <vector>

#include "experiment/priority_levels.h"
#include "report/report_parser.h"
#include "results/run.h"

// A run whose workers together ran less processor time than this, by the
// sampler's last readings, is not measured: a run of priority-trace takes
// about 0.7 s of it on one processor of this machine, seventy times as
// much, while seven threads that take their levels and wait take a fraction
// of a millisecond. An absolute floor, not a part of the wall time: a run
// that shares its processors with other work takes longer, not less of it.
inline constexpr double kLeastWorkerSeconds = 0.010;

// Why a sampled run whose workers were told apart is not measured, or ""
// (also where it was not sampled, which its failure says).
std::string NotMeasured(const RunSample& sample);

// What one sampled run comes to; shares in per cent, by rank (IDLE first).
struct RunAccount {
  bool sampled = false;  // the workers were told apart and measured
  std::string fault;     // why not, "" where they were
  std::array<double, WORKER_COUNT> cpuShare{};    // of the workers' time
  std::array<double, WORKER_COUNT> modelShare{};  // the placement model's
  std::array<double, WORKER_COUNT> idealShare{};  // the balanced ideal's
  bool hasTallies = false;
  std::array<double, WORKER_COUNT> tallyShare{};  // of the run log
  // Each level's processor time at the speed of the processors it ran on.
  std::array<double, WORKER_COUNT> speedShare{};
  std::vector<double> speed;  // entries per second by processor, -1 unknown
  // The greatest distance over the fair levels (all, under real time), in
  // percentage points: model from processor time, tallies from processor
  // time at speed, tallies from processor time as it is.
  double modelOff = -1, tallyOff = -1, tallyCpuOff = -1;
  bool fairOnly = false;  // the distances are over the fair levels alone
  double atIdeal = 0;     // per cent of the run within 1 % of the ideal's load
  double overIdeal = 0;   // how far above it, on average, in per cent
  std::string placement;  // the commonest placements and their part
  // The commonest one: the levels (by rank) on each processor that had any,
  // the processor of each level in it (-1: none), its per cent of the run,
  // and how many placements the run had.
  std::vector<std::vector<int>> commonest;
  std::array<int, WORKER_COUNT> commonestCpu{};
  double commonestShare = 0;
  int placements = 0;
  bool idle = false;      // IDLE was on SCHED_IDLE
  double idleBefore = 0;  // per cent of its time before it took its level
  double idleTurn = 0;    // its seconds on a processor per turn
};

RunAccount AccountRun(const RunSample& sample, const Report* report,
                      int processors);

#endif
