// SPDX-License-Identifier: MIT
// Every warning the lab gives, in one place: a figure that says a
// measurement cannot be trusted as it stands, where it was measured, and
// what to do about it. The lab gathers the figures; this only judges them.
#ifndef PRIORITY_LAB_RESULTS_WARNINGS_H
#define PRIORITY_LAB_RESULTS_WARNINGS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "results/conditions.h"
#include "results/kept_bytes.h"
#include "results/placement_figures.h"
#include "setup/machine.h"

// The thresholds (docs/priority-lab.md gives them): the hypervisor's share
// and the other tasks' share of a set-up's processors, in per cent, as the
// median of its runs; the load average per processor online; how far apart,
// in per cent of the slower, a set-up's processors' speeds may be.
inline constexpr double kMostStealShare = 5.0;
inline constexpr double kMostOthersShare = 5.0;
inline constexpr double kMostLoadPerProcessor = 1.0;
inline constexpr double kMostSpeedSpread = 10.0;
// The reports the lab may keep before it warns, in bytes (and never more
// than its folder's disk has free).
inline constexpr std::uint64_t kMostKeptBytes = 1000000000;

// The least runs whose median has a 95 % interval (stats' MedianInterval).
int LeastRunsForMedianInterval();

// What the reports of runs x set-ups take under keep, at the most a run
// keeps (results/kept_bytes.h).
std::uint64_t EstimatedKeptBytes(int runs, int setups, Keep keep);

struct Warning {
  std::string id;      // "steal", "others", "load", "speeds", "runs", "disk"
  std::string figure;  // what was found, with its figure
  std::string where;   // where it was measured
  std::string action;  // what to do
};

struct WarnedSetup {
  std::string name;
  std::vector<int> cpus;
  ConditionsSummary conditions;
  // Each processor's median speed over its runs, in entries per second of
  // processor time, as the placement section gives it.
  std::map<std::size_t, ProcessorSpeed> speeds;
};

// Before the runs begin only runs, load (at the start) and kept bytes are
// known; ended adds the set-ups and the load at the end.
struct WarningInput {
  int runs = 0;  // per set-up, as asked
  int online = 0;
  LoadReading loadStart, loadEnd;
  std::uint64_t keptBytes = 0;   // what the lab will keep, estimated
  std::uint64_t keptPerRun = 0;  // the most a run keeps, of that estimate
  long long freeBytes = -1;      // free on the folder's disk, -1 unknown
  std::vector<WarnedSetup> setups;
};

// The warnings before the runs: runs, the load at the start, the disk.
std::vector<Warning> WarningsBefore(const WarningInput& input);
// Every warning, at the end: those before, each set-up's, the load at the
// end.
std::vector<Warning> WarningsAtEnd(const WarningInput& input);

// A warning as one text: "warning (ID): FIGURE; from WHERE; ACTION."
std::string WarningText(const Warning& warning);

// Each warning's text as the lab prints it under the table, in lines of at
// most width characters (a longer word alone), the lines after a warning's
// first indented by two spaces. For summary.txt and the page alike.
std::vector<std::string> WarningLines(const std::vector<Warning>& warnings,
                                      std::size_t width = 99);

#endif
