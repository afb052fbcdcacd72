// SPDX-License-Identifier: MIT
// Each set-up's runs beside the placement model: the medians over its runs
// that the placement section prints, and summary.svg's strip of runs.
#ifndef PRIORITY_LAB_RESULTS_PLACEMENT_FIGURES_H
#define PRIORITY_LAB_RESULTS_PLACEMENT_FIGURES_H

#include <array>
#include <map>
#include <string>
#include <vector>

#include "plot/summary_svg.h"
#include "results/run_account.h"
#include "results/setup_result.h"

// Whether any run of any set-up was sampled: a program other than the
// experiment never is (runs.tsv's sample_fault says why).
bool AnySampled(const std::vector<SetupResult>& results);

// A level's medians over the runs counted, in per cent: its processor
// time, the placement model's share, its tally, its time at speed and the
// balanced ideal's share.
struct PlacementMedians {
  double cpu = 0, model = 0, tally = 0, speed = 0, ideal = 0;
};

// A processor's median speed over the runs that measured it.
struct ProcessorSpeed {
  double median = 0;
  std::size_t runs = 0;
};

struct SetupPlacement {
  int counted = 0;         // runs sampled with their report read
  int unsampled = 0;       // the others
  std::string sampling;    // how the first counted was sampled, or ""
  std::string firstFault;  // why the first other was not, or ""
  // The rest only where some run was counted.
  std::array<PlacementMedians, WORKER_COUNT> levels{};  // by rank
  bool fairOnly = false;    // the distances are over the fair levels alone
  int modelHeld = 0;        // within 1 point of each level's time
  double modelOffMost = 0;  // the greatest such distance of any run, points
  int talliesHeld = 0;      // within 3 points of time at speed
  double atIdeal = 0, overIdeal = 0;  // medians, per cent
  bool idle = false;      // IDLE was on SCHED_IDLE: its figures follow
  double idleBefore = 0;  // per cent of its time before it took its level
  double idleTurnMs = 0;
  std::map<std::size_t, ProcessorSpeed> speeds;  // by processor
};

SetupPlacement PlacementOfSetup(const SetupResult& result);

// summary.svg's strip of a set-up's runs: each run's shares and placement.
std::vector<RunStrip> PlacementStrips(const SetupResult& result);

// Where one run's levels were, in plain terms: the split of the levels
// runnable by count on the processors that had any ("5+2", greatest
// first) that it spent the most of its sampled time in, and within that
// split the grouping of the levels (which shared a processor, whichever
// processor it was) it spent the most time in.
struct RunSplit {
  bool known = false;     // sampled and measured, with time in intervals
  std::string split;      // "5+2"
  double splitShare = 0;  // per cent of the sampled time in it
  std::vector<std::vector<int>> groups;  // by rank, greatest group first
  double groupsShare = 0;  // per cent of the sampled time in that grouping
  // Per cent of the sampled time each two levels (by rank) shared a
  // processor.
  std::array<std::array<double, WORKER_COUNT>, WORKER_COUNT> together{};
};

RunSplit SplitOfRun(const RunSample& sample);

// One interval's grouping: the ranks on each processor that had any,
// greatest group first, then by their lowest rank.
std::vector<std::vector<int>> GroupsOfInterval(
    const PlacementInterval& interval);

// A grouping as runs.tsv gives it: the levels of a processor joined by
// "+", the processors by between ("|" for scripts, " | " to be read).
std::string GroupsText(const std::vector<std::vector<int>>& groups,
                       const char* between = "|");

// A split of a set-up's runs: the runs (by number) whose commonest it was,
// and per level (by rank) the medians over those runs, in per cent, of
// its processor time, of what the weights give it where the run put it
// (the placement model) and of its tally.
struct SplitRuns {
  std::string split;
  std::vector<int> runs;
  int rose = 0;      // of those runs, the ones that rose strictly
  double share = 0;  // the median part of those runs spent in it
  int withTallies = 0;
  std::array<PlacementMedians, WORKER_COUNT> levels{};  // cpu, model, tally
};

// Two levels (by rank) and how much they shared a processor over the
// runs: the mean part of the sampled time, and the runs in which they
// shared one for more than half of it.
struct LevelPair {
  int low = 0, high = 0;
  double share = 0;
  int runs = 0;
};

// A run's split beside its number, in the order of the runs.
struct NumberedSplit {
  int run = 0;
  RunSplit split;
};

struct SetupSplits {
  int known = 0;    // runs whose split is known
  int unknown = 0;  // the others, failed ones included
  std::vector<NumberedSplit> runs;
  std::vector<SplitRuns> splits;  // the commonest first
  std::vector<LevelPair> pairs;   // every pair, most together first
};

SetupSplits SplitsOfSetup(const SetupResult& result);

#endif
