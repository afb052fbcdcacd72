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
  bool fairOnly = false;  // the distances are over the fair levels alone
  int modelHeld = 0;      // within 1 point of each level's time
  int talliesHeld = 0;    // within 3 points of time at speed
  double atIdeal = 0, overIdeal = 0;  // medians, per cent
  bool idle = false;      // IDLE was on SCHED_IDLE: its figures follow
  double idleBefore = 0;  // per cent of its time before it took its level
  double idleTurnMs = 0;
  std::map<std::size_t, ProcessorSpeed> speeds;  // by processor
};

SetupPlacement PlacementOfSetup(const SetupResult& result);

// summary.svg's strip of a set-up's runs: each run's shares and placement.
std::vector<RunStrip> PlacementStrips(const SetupResult& result);

#endif
