// SPDX-License-Identifier: MIT
#include "export/summary_tsv.h"

#include "export/cells.h"
#include "report/escape.h"

std::string SummaryTsvOfLab(const std::vector<SetupResult>& results) {
  std::string text =
      "setup\tprocessors\tcpus\tnice\tpolicy\taccount\tstate\truns_read\t"
      "runs_failed\trose_strictly\trose_low\trose_high\tmedian_coverage";
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const std::string name = ShortLevelName(LevelOrder.workerOfRank[rank]);
    for (const char* field :
         {"_median", "_low", "_high", "_predicted", "_deviation"}) {
      text += "\t" + name + field;
    }
  }
  text += "\toutliers\n";
  for (const SetupResult& result : results) {
    const Setup& setup = result.setup;
    const std::string state = !setup.skipped.empty() ? "skipped"
                              : !result.ran          ? "not run"
                              : result.stopped       ? "stopped"
                                                     : "ran";
    text += EscapeText(setup.Name()) + "\t" + std::to_string(setup.processors) +
            "\t" + setup.CpuList() + "\t" + std::to_string(setup.nice) + "\t" +
            setup.policyName + "\t" + EscapeText(setup.account.name) + "\t" +
            state;
    const SetupFigures figures = FiguresOfSetup(result);
    text += "\t" + Count(figures.read) + "\t" + Count(figures.failed) + "\t" +
            Count(figures.rose) + "\t" +
            IntervalFields(figures.roseInterval, "%.4f");
    const bool any = figures.read > 0;
    text += "\t" + (any ? Format("%.4f", figures.levels[0].interval.coverage)
                        : std::string("-"));
    for (const LevelRow& level : figures.levels) {
      text += "\t" + (any ? Count(level.median) : std::string("-")) + "\t" +
              IntervalFields(level.interval, "%.0f") + "\t" +
              (level.predicted >= 0 ? Format("%.1f", level.predicted) : "-") +
              "\t" +
              (level.hasDeviation ? Format("%+.1f", level.deviation) : "-");
    }
    std::string outliers;
    for (const std::string& outlier : figures.outliers) {
      outliers += (outliers.empty() ? "" : ",") + outlier;
    }
    text += "\t" + (outliers.empty() ? "-" : outliers) + "\n";
  }
  return text;
}

bool WriteSummaryTsv(const LabDir& dir,
                     const std::vector<SetupResult>& results) {
  return WriteWholeInLabDir(dir, "summary.tsv", SummaryTsvOfLab(results));
}
