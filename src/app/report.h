// SPDX-License-Identifier: MIT
// The report that main prints once every worker has ended.
#ifndef PRIORITY_TRACE_REPORT_H
#define PRIORITY_TRACE_REPORT_H

#include <stdint.h>

#include "experiment/experiment.h"

// Lists the run log, tallies it into runCounts (zero on entry), prints the
// tally and last the process's priority class, without a line break.
void PrintReport(int32_t runCounts[WORKER_COUNT]);

#endif
