// SPDX-License-Identifier: MIT
// Each set-up's runs beside the placement model, as summary.svg's strip of
// runs draws them.
#ifndef PRIORITY_LAB_RESULTS_PLACEMENT_FIGURES_H
#define PRIORITY_LAB_RESULTS_PLACEMENT_FIGURES_H

#include <vector>

#include "plot/summary_svg.h"
#include "results/setup_result.h"

// summary.svg's strip of a set-up's runs: each run's shares and placement.
std::vector<RunStrip> PlacementStrips(const SetupResult& result);

#endif
