// SPDX-License-Identifier: MIT
// The table printed at the end: what each set-up came to.
#ifndef PRIORITY_LAB_EXPORT_SUMMARY_TABLE_H
#define PRIORITY_LAB_EXPORT_SUMMARY_TABLE_H

#include <string>
#include <vector>

#include "results/setup_result.h"

// The table of standard output: a header, a row per set-up that ran (and
// a row of the weights' prediction under a one-processor row), each
// failure and outlier named below its row; the set-ups skipped or not run
// after it, a line each.
std::string SummaryTable(const std::vector<SetupResult>& results);

// Prints the table and the count of failures on standard output;
// stopSignal is the signal that stopped the lab, or 0.
SummaryCounts PrintSummary(const std::vector<SetupResult>& results,
                           int stopSignal);

#endif
