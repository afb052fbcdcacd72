// SPDX-License-Identifier: MIT
// runs.tsv, one row per run.
#ifndef PRIORITY_LAB_EXPORT_RUNS_TSV_H
#define PRIORITY_LAB_EXPORT_RUNS_TSV_H

#include <string>

#include "results/run.h"
#include "setup/setups.h"

// The header row: the set-up's fields, the run, its exit status, the
// tallies in level order, rose_strictly, every_level_ran, the report and
// the fault, then the child's wall, user and system seconds and its
// voluntary and involuntary context switches (wait4's rusage), then the
// sampler's columns (results/run_account.h).
std::string RunsHeader();

// A run's row; tallies and yes/no are "-" where the report was refused.
std::string RunsRow(const Setup& setup, const RunOutcome& outcome);

// runs.tsv's columns of the sampler, each after a tab: the header's, and a
// run's (report null where it was refused).
std::string SampleHeader();
std::string SampleColumns(const RunSample& sample, const Report* report,
                          int processors);

#endif
