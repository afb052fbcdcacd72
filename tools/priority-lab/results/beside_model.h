// SPDX-License-Identifier: MIT
// A run beside busy programs as measured and as the hierarchical model
// (model/hierarchy.h) gives it: each level's, the program's and each busy
// program's per cent of the set-up's processors.
#ifndef PRIORITY_LAB_RESULTS_BESIDE_MODEL_H
#define PRIORITY_LAB_RESULTS_BESIDE_MODEL_H

#include <array>
#include <string>
#include <vector>

#include "experiment/priority_levels.h"
#include "model/hierarchy.h"
#include "results/run.h"
#include "setup/setups.h"

struct BesideShares {
  bool known = false;                        // read, or modelled
  std::array<double, WORKER_COUNT> level{};  // by rank, IDLE first
  double program = 0;                        // the workers together
  std::vector<double> busy;                  // by busy program; -1 unknown
};

// What the sampler read, over its window: false known where the window is
// none or the workers were not told apart.
BesideShares MeasuredBeside(const RunSample& sample, int processors);

// The same over the window in which all seven workers ran (BesideSample's
// allRan), the program being the workers: false known where there was
// none.
BesideShares MeasuredWhileAllRan(const RunSample& sample, int processors);

// The end wait: how long the last worker ran on after the first had ended,
// the workers' and the busy programs' per cent of the processors in it
// (busy -1 where one was not read), and the rank of the worker left last
// (-1 where not one alone).
struct EndWait {
  bool known = false;  // the window was read; seconds may be 0
  double seconds = 0;
  double program = 0;
  double busy = -1;
  int lastRank = -1;
};
EndWait MeasuredEndWait(const RunSample& sample, int processors);

// The hierarchy the run and its busy programs were in, from where /proc
// said each was: the workers at their settings as last read, each busy
// program fair at the set-up's nice, the program's group and the group the
// lab made at their weights (any other at the kernel's default), autogroups
// where the setting was on.
Hierarchy HierarchyOfRun(const Setup& setup, const RunSample& sample,
                         const BesideFacts& facts);

// The model's shares of that hierarchy on the set-up's processors; false
// known where the workers were not told apart.
BesideShares ModelledBeside(const Setup& setup, const RunSample& sample,
                            const BesideFacts& facts);

// "1:cpu:/x" or "0::/x" as the path "/x"; "/" where there is none.
std::string ControlGroupPath(const std::string& line);

// "/autogroup-25 nice 0" as its name and nice; false where it is not one.
bool ParseAutogroup(const std::string& text, std::string& name, int& nice);

#endif
