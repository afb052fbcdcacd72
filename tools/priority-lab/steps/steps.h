// SPDX-License-Identifier: MIT
// The lab's steps: each set-up's model, then its runs, in blocks or
// interleaved as asked, each told on standard error as it ends and each
// run's row written to runs.tsv at once.
#ifndef PRIORITY_LAB_STEPS_STEPS_H
#define PRIORITY_LAB_STEPS_STEPS_H

#include <vector>

#include "results/setup_result.h"
#include "steps/lab.h"

// Every step of every set-up not skipped, until the last, a stop signal or
// a file that could not be written.
void RunSteps(Lab& lab, std::vector<SetupResult>& results);

#endif
