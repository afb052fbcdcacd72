// SPDX-License-Identifier: MIT
// summary.svg: every set-up that ran as a panel of one figure, with its
// runs' placement, and the spread of its tallies; and each set-up's panel
// as a figure of its own.
#ifndef PRIORITY_LAB_EXPORT_SUMMARY_SVG_H
#define PRIORITY_LAB_EXPORT_SUMMARY_SVG_H

#include <string>
#include <vector>

#include "results/setup_result.h"
#include "run/lab_dir.h"

// The name of a set-up's own figure: summary-NAME.svg.
std::string SetupFigureName(const Setup& setup);

// summary.svg in the lab's folder, and each set-up's own figure; false
// (told) when one was not written.
bool WriteSummarySvg(const LabDir& dir,
                     const std::vector<SetupResult>& results);

#endif
