// SPDX-License-Identifier: MIT
// The section printed after the summary table: each set-up's runs beside
// the placement model.
#ifndef PRIORITY_LAB_EXPORT_PLACEMENT_TABLE_H
#define PRIORITY_LAB_EXPORT_PLACEMENT_TABLE_H

#include <vector>

#include "results/setup_result.h"

// Per set-up the levels' processor time, the models' and the tallies'
// medians, how often the model held and the balancer reached the ideal,
// and the processors' speeds.
void PrintPlacementSection(const std::vector<SetupResult>& results);

#endif
