// SPDX-License-Identifier: MIT
// What each set-up came to: the lines printed at the end, and summary.svg.
#ifndef PRIORITY_LAB_SUMMARY_H
#define PRIORITY_LAB_SUMMARY_H

#include <string>
#include <vector>

#include "lab_dir.h"
#include "model/model.h"
#include "plot/figures.h"
#include "runs_table.h"
#include "setups.h"

struct SetupResult {
  Setup setup;
  bool ran = false;      // its runs were begun
  bool stopped = false;  // the stop ended one of them
  bool hasModel = false;
  Model model;
  std::string modelName;   // models/SETUP.tsv
  std::string modelFault;  // why its model failed, "" when it did not
  std::vector<RunOutcome> outcomes;
  TallySummary summary;  // of the reports read
};

struct SummaryCounts {
  int failures = 0;  // failed runs and models
  int setupsRun = 0;
};

// A set-up's line: its fields, "rose strictly in k of n", each level's
// median tally and its deviation from the model.
std::string SetupLine(const SetupResult& result);

// The lines of every set-up, each failure named below its set-up, on
// standard output; stopSignal is the signal that stopped the lab, or 0.
SummaryCounts PrintSummary(const std::vector<SetupResult>& results,
                           int stopSignal);

// summary.svg, a row per set-up that ran; false (told) when not written.
bool WriteSummarySvg(const LabDir& dir,
                     const std::vector<SetupResult>& results);

#endif
