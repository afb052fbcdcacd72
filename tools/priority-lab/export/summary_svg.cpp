// SPDX-License-Identifier: MIT
#include "export/summary_svg.h"

#include "plot/summary_svg.h"
#include "results/placement_figures.h"

bool WriteSummarySvg(const LabDir& dir,
                     const std::vector<SetupResult>& results) {
  std::vector<SummarySet> sets;
  for (const SetupResult& result : results) {
    if (!result.ran) continue;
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
  return WriteWholeInLabDir(dir, "summary.svg", RenderSummarySvg(sets));
}
