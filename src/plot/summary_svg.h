// SPDX-License-Identifier: MIT
// One picture of many runs: per level the spread of their tallies, beside
// what the model predicts.
#ifndef PRIORITY_TRACE_SUMMARY_SVG_H
#define PRIORITY_TRACE_SUMMARY_SVG_H

#include <string>
#include <vector>

#include "model/model.h"
#include "tally/tally.h"

// One run as the row's strip of runs draws it: its tally shares on one
// scale (so whether the levels rose shows), and where the balancer put them.
struct RunStrip {
  std::array<double, WORKER_COUNT> share{};  // per cent of the log, by rank
  // The levels (by rank) on each processor in its commonest placement;
  // empty where the run was not sampled.
  std::vector<std::vector<int>> placement;
  bool outlier = false;  // drawn with a mark of its own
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

// One figure, a row per set. Each level has a lane on a scale of its own,
// the same in every row: from the least to the greatest of its tallies and
// predictions in all sets, so that a spread of a few per cent fills it. Each
// report's tally is a mark (reports that fall on one pixel column make one
// mark, taller the more there are, so that thousands read as a density),
// with the quartiles as a box, the median as a bar, the least and greatest
// as a line, and the model's prediction as a triangle above, with the
// median's deviation from it; and how many reports rose strictly with the
// level and how many ran every level. Below, where runs are given, a strip
// of them: each run's shares on one scale and its placement.
std::string RenderSummarySvg(const std::vector<SummarySet>& sets);

#endif
