// SPDX-License-Identifier: MIT
// One picture of many runs: per level the spread of their tallies, beside
// what the model predicts.
#ifndef PRIORITY_TRACE_SUMMARY_SVG_H
#define PRIORITY_TRACE_SUMMARY_SVG_H

#include <string>
#include <vector>

#include "model/model.h"
#include "plot/figures.h"

// The runs of one set-up, drawn as one row of the figure.
struct SummarySet {
  std::string title;     // drawn above the set's row ("" for none), escaped
  TallySummary summary;  // the tallies of its reports
  bool hasModel = false;
  Model model;
};

// One figure, a row per set. Each level has a lane on a scale of its own,
// the same in every row: from the least to the greatest of its tallies and
// predictions in all sets, so that a spread of a few per cent fills it. Each
// report's tally is a mark (reports that fall on one pixel column make one
// mark, taller the more there are, so that thousands read as a density),
// with the quartiles as a box, the median as a bar, the least and greatest
// as a line, and the model's prediction as a triangle above, with the
// median's deviation from it; and how many reports rose strictly with the
// level and how many ran every level.
std::string RenderSummarySvg(const std::vector<SummarySet>& sets);

#endif
