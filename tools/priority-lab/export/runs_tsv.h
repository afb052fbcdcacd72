// SPDX-License-Identifier: MIT
// runs.tsv, one row per run, in the columns of results/columns.h.
#ifndef PRIORITY_LAB_EXPORT_RUNS_TSV_H
#define PRIORITY_LAB_EXPORT_RUNS_TSV_H

#include <string>

#include "results/columns.h"
#include "results/run.h"
#include "setup/setups.h"

std::string RunsHeader();

// A run's row; its tallies and yes/no are "-" where the report was refused.
std::string RunsRow(const Setup& setup, const RunOutcome& outcome);

// The sampler's fields of a run's row (report null where it was refused):
// "-" where the run was not sampled, or the sampler could not tell its
// workers apart.
void SetSampleFields(TableRow& row, const RunSample& sample,
                     const Report* report, int processors);

#endif
