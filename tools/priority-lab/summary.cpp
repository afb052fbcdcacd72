// SPDX-License-Identifier: MIT
#include "summary.h"

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "experiment/experiment.h"
#include "report/escape.h"

namespace {

// TEMPORARY until the shared helpers land.
std::int64_t MedianTally(std::vector<std::int64_t> values) {
  const auto middle = values.begin() + (values.size() - 1) / 2;
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}
double Predicted(const Model& model, int rank) {
  return model[rank].hasShare ? model[rank].share / 100.0 * LOG_LIMIT : -1;
}

}  // namespace

std::string SetupLine(const SetupResult& result) {
  const Setup& setup = result.setup;
  std::string line = setup.Description() + ": ";
  if (!setup.skipped.empty()) {
    return line + "skipped: " + EscapeText(setup.skipped);
  }
  if (!result.ran) return line + "not run, the lab was stopped";
  const TallySummary& summary = result.summary;
  line += "rose strictly in " + std::to_string(summary.risingStrictly) +
          " of " + std::to_string(summary.reports);
  if (result.stopped) line += " (stopped)";
  if (summary.reports == 0) return line;
  line += "; medians";
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const std::int64_t median = MedianTally(summary.tallies[rank]);
    line += std::string(rank == 0 ? " " : ", ") +
            ShortLevelName(LevelOrder.workerOfRank[rank]) + " " +
            std::to_string(median);
    const double predicted =
        result.hasModel ? Predicted(result.model, rank) : -1;
    if (predicted >= 0.5) {
      char deviation[32];
      std::snprintf(
          deviation, sizeof deviation, " (%+.1f%%)",
          100.0 * (static_cast<double>(median) - predicted) / predicted);
      line += deviation;
    }
  }
  return line;
}

SummaryCounts PrintSummary(const std::vector<SetupResult>& results,
                           int stopSignal) {
  SummaryCounts counts;
  int runs = 0;
  for (const SetupResult& result : results) {
    std::printf("%s\n", SetupLine(result).c_str());
    counts.setupsRun += result.ran;
    if (!result.modelFault.empty()) {
      ++counts.failures;
      std::printf(
          "  failed: %s: %s\n",
          result.modelName.empty() ? "its model" : result.modelName.c_str(),
          EscapeText(result.modelFault).c_str());
    }
    for (const RunOutcome& outcome : result.outcomes) {
      ++runs;
      if (outcome.fault.empty()) continue;
      ++counts.failures;
      std::printf("  failed: %s: %s%s%s\n", outcome.reportName.c_str(),
                  EscapeText(outcome.fault).c_str(),
                  outcome.stderrName.empty() ? "" : "; its standard error in ",
                  outcome.stderrName.c_str());
    }
  }
  if (counts.failures > 0) {
    std::printf("%d of %d runs and models failed\n", counts.failures,
                runs + counts.setupsRun);
  }
  if (stopSignal != 0) {
    std::printf("stopped by %s after %d finished runs\n",
                stopSignal == SIGINT ? "SIGINT" : "SIGTERM", runs);
  }
  return counts;
}

bool WriteSummarySvg(const LabDir&, const std::vector<SetupResult>&) {
  return true;  // TEMPORARY until the figure of many runs lands
}
