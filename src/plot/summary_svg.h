// SPDX-License-Identifier: MIT
// One picture of many runs: per level the spread of their tallies, beside
// what the model predicts.
#ifndef PRIORITY_TRACE_SUMMARY_SVG_H
#define PRIORITY_TRACE_SUMMARY_SVG_H

#include <string>
#include <vector>

#include "model/model.h"
#include "tally/tally.h"

// One stretch of a run in one placement: the levels (by rank) on each
// processor that held any, and its part of the run's sampled time.
struct PlacementSpell {
  std::vector<std::vector<int>> groups;
  std::vector<int> cpus;  // the processor of each group, where known
  double part = 0;        // per cent of the run
};

// One run as a set-up's figure draws it: its tally shares and processor
// time on one scale (so whether the levels rose shows), and where the
// balancer put them.
struct RunStrip {
  int run = 0;                               // its number, from 1
  std::array<double, WORKER_COUNT> share{};  // per cent of the log, by rank
  bool timed = false;  // the workers' processor time was measured
  std::array<double, WORKER_COUNT> cpuShare{};  // per cent of it, by rank
  // The levels (by rank) on each processor in its commonest placement;
  // empty where the run was not sampled.
  std::vector<std::vector<int>> placement;
  // Its commonest placements, commonest first, with their parts.
  std::vector<PlacementSpell> spells;
  bool outlier = false;                     // some level lies far out
  std::array<bool, WORKER_COUNT> farOut{};  // which, by rank: ringed
};

// The runs of one set-up, drawn as one row of the figure.
struct SummarySet {
  std::string title;     // drawn above the set's row ("" for none), escaped
  TallySummary summary;  // the tallies of its reports
  bool hasModel = false;
  Model model;
  // The one-processor model's marks are drawn only where it applies.
  int processors = 1;
  std::vector<RunStrip> runs;  // none: no strip
};

// One figure of all the sets. First a panel per set (two abreast): its
// levels' shares of the run log on one scale, in per cent, each run a dot
// with the median marked, the processor time each level had beside it
// where it was measured, and the one-processor model's share where it
// applies; on more than one processor, under it, the placement of each run:
// which levels shared which processor, in their colours, and for how much
// of the run. Then the second view, a row per set: each level on a lane and
// a scale of its own, the same in every row, from the least to the greatest
// of its tallies and predictions in all sets, so that a spread of a few per
// cent fills it. Each report's tally is a mark there (reports that fall on
// one pixel column make one mark, taller the more there are, so that
// thousands read as a density), with the quartiles as a box, the median as
// a bar, the least and greatest as a line, and the model's prediction as a
// triangle above, with the median's deviation from it (never IDLE's: its
// SCHED_IDLE takes turns, not a weight's share).
std::string RenderSummarySvg(const std::vector<SummarySet>& sets);

// The panel of sets[at] alone, as a figure of its own narrow enough for a
// telephone's screen, on the same share scale as the panels of all sets.
std::string RenderSetupSvg(const std::vector<SummarySet>& sets, std::size_t at);

// Width of RenderSetupSvg's figure.
inline constexpr int kSetupSvgWidth = 560;

#endif
