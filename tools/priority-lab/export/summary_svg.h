// SPDX-License-Identifier: MIT
// summary.svg: every set-up that ran as a row of one figure, with the
// strip of its runs.
#ifndef PRIORITY_LAB_EXPORT_SUMMARY_SVG_H
#define PRIORITY_LAB_EXPORT_SUMMARY_SVG_H

#include <vector>

#include "results/setup_result.h"
#include "run/lab_dir.h"

// summary.svg in the lab's folder; false (told) when not written.
bool WriteSummarySvg(const LabDir& dir,
                     const std::vector<SetupResult>& results);

#endif
