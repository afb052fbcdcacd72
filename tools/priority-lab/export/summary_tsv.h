// SPDX-License-Identifier: MIT
// summary.tsv: the figures of the table with their intervals, a row per
// set-up.
#ifndef PRIORITY_LAB_EXPORT_SUMMARY_TSV_H
#define PRIORITY_LAB_EXPORT_SUMMARY_TSV_H

#include <string>
#include <vector>

#include "results/setup_result.h"
#include "run/lab_dir.h"

// A header and a row per set-up.
std::string SummaryTsvOfLab(const std::vector<SetupResult>& results);

// summary.tsv in the lab's folder; false (told) when not written.
bool WriteSummaryTsv(const LabDir& dir,
                     const std::vector<SetupResult>& results);

#endif
