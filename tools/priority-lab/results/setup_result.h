// SPDX-License-Identifier: MIT
// What each set-up came to: its model, its runs and the figures of their
// tallies that the table, summary.tsv and summary.svg show.
#ifndef PRIORITY_LAB_RESULTS_SETUP_RESULT_H
#define PRIORITY_LAB_RESULTS_SETUP_RESULT_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"
#include "results/run.h"
#include "setup/setups.h"
#include "stats/stats.h"
#include "tally/tally.h"

// Per level (level order, IDLE first), whether a run's tally lies far
// outside the other runs of its set-up (FarOutliers of src/stats).
using RunOutliers = std::array<bool, WORKER_COUNT>;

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
  // One per outcome, in the same order, once MarkOutliers has run; all
  // false for a run whose report was not read.
  std::vector<RunOutliers> outliers;
};

// Fills each result's outliers from the tallies of its runs read, each run
// judged against the runs of its own placement, the same levels together
// (SplitOfRun's grouping; on one processor, against all).
void MarkOutliers(std::vector<SetupResult>& results);

// What a set-up's row says, for the table and summary.tsv alike.
struct LevelRow {
  std::int64_t median = 0;  // the lower middle of an even count
  Interval interval;        // of the median, from order statistics
  // By the one-processor weights model, only where the set-up has one
  // processor: the entries predicted (-1 for none) and the median's
  // deviation in per cent (never for IDLE, whose weight's prediction the
  // kernel's SCHED_IDLE does not follow).
  double predicted = -1;
  bool hasDeviation = false;
  double deviation = 0;
};

// The interval of "rose strictly", rose of read, and its name as the
// outputs give it: the exact (Clopper-Pearson) one, whose coverage is at
// least its level near 1 too, where the runs mostly rise and Wilson's 95 %
// covers as little as 83 % at 5 runs.
Interval RoseInterval(std::int64_t rose, std::int64_t read);
inline constexpr char kRoseInterval[] = "Clopper-Pearson 95 %";

// That interval as "47-100%", in whole per cent, low rounded down and high
// up so that the text holds the interval computed; "" where none was read.
std::string RosePercents(std::int64_t rose, std::int64_t read);

struct SetupFigures {
  std::int64_t read = 0, failed = 0;
  std::int64_t notMeasured = 0;  // of those failed
  std::int64_t rose = 0;
  Interval roseInterval;  // RoseInterval(rose, read)
  std::array<LevelRow, WORKER_COUNT> levels;
  // Each outlier as "run R LEVEL TALLY".
  std::vector<std::string> outliers;
};

SetupFigures FiguresOfSetup(const SetupResult& result);

struct SummaryCounts {
  int failures = 0;     // failed runs and models
  int notMeasured = 0;  // of those, runs whose workers ran next to nothing
  int setupsRun = 0;
};

#endif
