// SPDX-License-Identifier: MIT
#include "export/summary_tsv.h"

#include "export/cells.h"
#include "results/columns.h"
#include "results/placement_figures.h"
#include "results/words.h"

namespace {

std::string StateOf(const SetupResult& result) {
  if (!result.setup.skipped.empty()) return "skipped";
  if (!result.ran) return "not run";
  return result.stopped ? "stopped" : "ran";
}

// An interval's two fields in format, times scale, "-" for none.
void SetInterval(TableRow& row, int low, int high, const Interval& interval,
                 const char* format, double scale = 1) {
  if (interval.coverage <= 0) return;
  row.Set(low, Format(format, scale * interval.low));
  row.Set(high, Format(format, scale * interval.high));
}

// The outliers counted: the runs with any, and each level's.
void SetOutlierCounts(TableRow& row, const SetupResult& result) {
  const SummaryColumns& c = SummaryTsvColumns();
  std::array<int, WORKER_COUNT> levels{};
  int runs = 0;
  for (const RunOutliers& run : result.outliers) {
    bool any = false;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      levels[rank] += run[rank];
      any = any || run[rank];
    }
    runs += any;
  }
  row.Set(c.outlierRuns, std::to_string(runs));
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    row.Set(c.levelOutliers[rank], std::to_string(levels[rank]));
  }
}

// The placement splits of the runs read and the pair most together,
// where the set-up has more than one processor and a run's split is known.
void SetSplitFields(TableRow& row, const SetupResult& result) {
  if (result.setup.processors < 2) return;
  const SetupSplits splits = SplitsOfSetup(result);
  if (splits.known == 0) return;
  const SummaryColumns& c = SummaryTsvColumns();
  std::string text;
  for (const SplitRuns& split : splits.splits) {
    text += (text.empty() ? "" : ",") + split.split + ":" +
            std::to_string(split.runs.size()) + ":" +
            std::to_string(split.rose);
  }
  row.Set(c.splits, text);
  const LevelPair& most = splits.pairs.front();
  row.Set(c.together, std::string(RankName(most.low)) + "+" +
                          RankName(most.high) + ":" +
                          Format("%.1f", most.share));
}

// A share's two fields, "-" where no run measured it.
void SetShare(TableRow& row, int first, double a, int second, double b) {
  if (a < 0) return;
  row.Set(first, Format("%.2f", a));
  row.Set(second, Format("%.2f", b));
}

// The set-up's runs' conditions: median and greatest of the hypervisor's
// share and the other tasks', median and least of the runs' own.
void SetConditionFields(TableRow& row, const SetupResult& result) {
  const SummaryColumns& c = SummaryTsvColumns();
  std::vector<RunConditions> runs;
  for (const RunOutcome& outcome : result.outcomes) {
    runs.push_back(outcome.conditions);
  }
  const ConditionsSummary summary = SummarizeConditions(runs);
  SetShare(row, c.stealMedian, summary.steal.median, c.stealGreatest,
           summary.steal.greatest);
  SetShare(row, c.othersMedian, summary.others.median, c.othersGreatest,
           summary.others.greatest);
  SetShare(row, c.ownMedian, summary.own.median, c.ownLeast, summary.own.least);
}

std::string SummaryRow(const SetupResult& result) {
  const SummaryColumns& c = SummaryTsvColumns();
  TableRow row(c.table);
  SetSetupFields(row, c.setup, result.setup);
  row.Set(c.state, StateOf(result));
  const SetupFigures figures = FiguresOfSetup(result);
  row.Set(c.runsRead, Count(figures.read));
  row.Set(c.runsFailed, Count(figures.failed));
  row.Set(c.runsNotMeasured, Count(figures.notMeasured));
  row.Set(c.roseStrictly, Count(figures.rose));
  // In per cent, as every share the lab writes.
  SetInterval(row, c.roseLow, c.roseHigh, figures.roseInterval, "%.2f", 100);
  const bool any = figures.read > 0;
  if (any) {
    row.Set(c.medianCoverage,
            Format("%.2f", 100 * figures.levels[0].interval.coverage));
  }
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const LevelRow& level = figures.levels[rank];
    const SummaryColumns::Level& columns = c.level[rank];
    if (any) row.Set(columns.median, Count(level.median));
    SetInterval(row, columns.low, columns.high, level.interval, "%.0f");
    if (level.predicted >= 0) {
      row.Set(columns.predicted, Format("%.1f", level.predicted));
    }
    if (level.hasDeviation) {
      row.Set(columns.deviation, Format("%+.1f", level.deviation));
    }
  }
  std::string outliers;
  for (const std::string& outlier : figures.outliers) {
    outliers += (outliers.empty() ? "" : ",") + outlier;
  }
  if (!outliers.empty()) row.Set(c.outliers, outliers);
  SetSplitFields(row, result);
  SetOutlierCounts(row, result);
  SetConditionFields(row, result);
  return row.Text();
}

}  // namespace

std::string SummaryTsvOfLab(const std::vector<SetupResult>& results) {
  std::string text = SummaryTsvColumns().table.Header();
  for (const SetupResult& result : results) text += SummaryRow(result);
  return text;
}

bool WriteSummaryTsv(const LabDir& dir,
                     const std::vector<SetupResult>& results) {
  return WriteWholeInLabDir(dir, "summary.tsv", SummaryTsvOfLab(results));
}
