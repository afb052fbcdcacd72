// SPDX-License-Identifier: MIT
// The section printed after the placement section, for each set-up with
// busy programs beside its runs or an autogroup setting of its own: the
// program's, each level's and the busy programs' share of the processors,
// measured beside the hierarchical model, and how often the model held.
#ifndef PRIORITY_LAB_EXPORT_BESIDE_TABLE_H
#define PRIORITY_LAB_EXPORT_BESIDE_TABLE_H

#include <vector>

#include "results/setup_result.h"

void PrintBesideSection(const std::vector<SetupResult>& results);

#endif
