// SPDX-License-Identifier: MIT
// The section printed after the summary table: each set-up's runs beside
// the placement model.
#ifndef PRIORITY_LAB_EXPORT_PLACEMENT_TABLE_H
#define PRIORITY_LAB_EXPORT_PLACEMENT_TABLE_H

#include <cstdio>
#include <vector>

#include "results/setup_result.h"

// Per set-up the levels' processor time, the models' and the tallies'
// medians, how often the model held and the balancer reached the ideal;
// on more than one processor the placement in plain terms: the splits by
// count, the levels most often on one processor, each run's split and
// grouping, and per split each level's processor time, what the weights
// give it there and its tally; then the processors' speeds. On out.
void PrintPlacementSection(const std::vector<SetupResult>& results,
                           FILE* out = stdout);

#endif
