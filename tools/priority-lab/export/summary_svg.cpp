// SPDX-License-Identifier: MIT
#include "export/summary_svg.h"

#include "plot/summary_svg.h"
#include "results/placement_figures.h"

std::string SetupFigureName(const Setup& setup) {
  return "summary-" + setup.Name() + ".svg";
}

bool WriteSummarySvg(const LabDir& dir,
                     const std::vector<SetupResult>& results) {
  std::vector<SummarySet> sets;
  std::vector<std::string> names;
  for (const SetupResult& result : results) {
    if (!result.ran) continue;
    names.push_back(SetupFigureName(result.setup));
    SummarySet set;
    set.title = result.setup.Description();
    set.summary = result.summary;
    // The weights' model is of one processor only.
    set.hasModel = result.hasModel && result.setup.processors == 1;
    set.model = result.model;
    set.processors = result.setup.processors;
    set.runs = PlacementStrips(result);
    sets.push_back(set);
  }
  bool written = WriteWholeInLabDir(dir, "summary.svg", RenderSummarySvg(sets));
  // A figure per set-up besides, narrow enough to read on a telephone.
  for (std::size_t at = 0; at < sets.size(); ++at) {
    written &= WriteWholeInLabDir(dir, names[at], RenderSetupSvg(sets, at));
  }
  return written;
}
