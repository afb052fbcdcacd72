// SPDX-License-Identifier: MIT
#include "plot/figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "experiment/experiment.h"
#include "model/prediction.h"
#include "text/escape.h"

std::string Ratio(std::int64_t numerator, std::int64_t denominator,
                  double scale) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f",
                denominator > 0 ? scale * static_cast<double>(numerator) /
                                      static_cast<double>(denominator)
                                : 0.0);
  return text;
}

namespace {

std::string Position(std::int64_t position) {
  return position < 0 ? "-" : std::to_string(position);
}

}  // namespace

std::string StatsField(const std::string& text) { return EscapeText(text); }

std::string StatsHeader() {
  return "report\tlevel\tentries\tshare\tturns\tmean_turn\tlongest_turn\t"
         "longest_wait\tfirst_entry\tlast_entry\n";
}

std::string StatsRows(const std::string& name, const Report& report) {
  const ReportFigures figures = FiguresOf(report);
  const std::int64_t total = static_cast<std::int64_t>(report.entries.size());
  const std::string field = StatsField(name);
  std::string rows;
  for (int level = 0; level < WORKER_COUNT; ++level) {
    const LevelFigures& f = figures[level];
    rows += field + "\t" + ShortLevelName(LevelOrder.workerOfRank[level]) +
            "\t" + std::to_string(f.entries) + "\t" +
            Ratio(f.entries, total, 100.0) + "\t" + std::to_string(f.turns) +
            "\t" + Ratio(f.entries, f.turns) + "\t" +
            std::to_string(f.longestTurn) + "\t" +
            std::to_string(f.longestWait) + "\t" + Position(f.firstEntry) +
            "\t" + Position(f.lastEntry) + "\n";
  }
  return rows;
}

namespace {

std::array<double, WORKER_COUNT> PredictedOn(const Model* model,
                                             int processors) {
  return model != nullptr ? PredictedTallies(*model, processors)
                          : PredictedTallies(nullptr);
}

}  // namespace

std::string SummaryText(const TallySummary& summary, const Model* model,
                        int processors) {
  std::string text = std::to_string(summary.reports) +
                     " reports; tallies rose strictly with the level in " +
                     std::to_string(summary.risingStrictly) +
                     "; every level ran in " +
                     std::to_string(summary.everyLevelRan) + "\n";
  if (model != nullptr && processors > 1) {
    text += "predicted: what a perfect balancer would give on " +
            std::to_string(processors) +
            " processors, the weights spread as evenly as whole threads "
            "allow\n";
  }
  if (summary.reports == 0) return text;
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"level", "min", "median", "max"});
  if (model != nullptr) {
    rows[0].push_back("predicted");
    rows[0].push_back("deviation");
  }
  const std::array<double, WORKER_COUNT> predicted =
      PredictedOn(model, processors);
  for (int level = 0; level < WORKER_COUNT; ++level) {
    const Spread spread = SpreadOf(summary.tallies[level]);
    rows.push_back({ShortLevelName(LevelOrder.workerOfRank[level]),
                    std::to_string(spread.least), std::to_string(spread.median),
                    std::to_string(spread.greatest)});
    if (model == nullptr) continue;
    std::string deviation = "-";
    double percent;
    if (predicted[level] >= 0 &&
        Deviation(spread.median, predicted[level], percent)) {
      char text[32];
      std::snprintf(text, sizeof text, "%+.1f%%", percent);
      deviation = text;
    }
    rows.back().push_back(predicted[level] >= 0
                              ? std::to_string(std::llround(predicted[level]))
                              : "-");
    rows.back().push_back(deviation);
  }
  // The names to the left, the numbers to the right of their columns.
  std::vector<std::size_t> width(rows[0].size());
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      width[c] = std::max(width[c], row[c].size());
    }
  }
  for (const auto& row : rows) {
    std::string line = row[0] + std::string(width[0] - row[0].size(), ' ');
    for (std::size_t c = 1; c < row.size(); ++c) {
      line += std::string(2 + width[c] - row[c].size(), ' ') + row[c];
    }
    text += line + "\n";
  }
  return text;
}

std::string SummaryTsv(const TallySummary& summary, const Model* model,
                       int processors) {
  std::string text =
      "level\treports\trose_strictly\tevery_level_ran\tmin\t"
      "lower_quartile\tmedian\tupper_quartile\tmax\tpredicted\t"
      "deviation\n";
  const std::array<double, WORKER_COUNT> predicted =
      PredictedOn(model, processors);
  for (int level = 0; level < WORKER_COUNT; ++level) {
    text += std::string(ShortLevelName(LevelOrder.workerOfRank[level])) + "\t" +
            std::to_string(summary.reports) + "\t" +
            std::to_string(summary.risingStrictly) + "\t" +
            std::to_string(summary.everyLevelRan);
    const Spread spread = SpreadOf(summary.tallies[level]);
    if (summary.reports == 0) {
      text += "\t-\t-\t-\t-\t-";
    } else {
      for (std::int64_t value :
           {spread.least, spread.lowerQuartile, spread.median,
            spread.upperQuartile, spread.greatest}) {
        text += "\t" + std::to_string(value);
      }
    }
    char field[32] = "-";
    if (model != nullptr && predicted[level] >= 0) {
      std::snprintf(field, sizeof field, "%.1f", predicted[level]);
    }
    text += std::string("\t") + field;
    double percent;
    std::snprintf(field, sizeof field, "-");
    if (model != nullptr && predicted[level] >= 0 && summary.reports > 0 &&
        Deviation(spread.median, predicted[level], percent)) {
      std::snprintf(field, sizeof field, "%+.1f", percent);
    }
    text += std::string("\t") + field + "\n";
  }
  return text;
}
