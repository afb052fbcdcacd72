// SPDX-License-Identifier: MIT
// The lab's end: runs.tsv closed, summary.svg, summary.tsv, summary.txt,
// record.json and index.html written, and the summary printed.
#ifndef PRIORITY_LAB_STEPS_CONCLUDE_H
#define PRIORITY_LAB_STEPS_CONCLUDE_H

#include <vector>

#include "results/setup_result.h"
#include "steps/lab.h"

// Everything finished written and summarized; the status to end with.
int Conclude(Lab& lab, const std::vector<SetupResult>& results, bool outClosed);

#endif
