// SPDX-License-Identifier: MIT
// The figures behind a report: how often and how long each level held the
// processor, and how the tallies of many reports compare.
#ifndef PRIORITY_TRACE_PLOT_FIGURES_H
#define PRIORITY_TRACE_PLOT_FIGURES_H

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/prediction.h"
#include "report/report_parser.h"

// A turn is a maximal run of consecutive entries of one level.
struct LevelFigures {
  std::int64_t entries = 0;
  std::int64_t turns = 0;
  std::int64_t longestTurn = 0;
  std::int64_t longestWait =
      0;  // most entries of others between two of its own
  std::int64_t firstEntry = -1;  // run log positions, -1 without entries
  std::int64_t lastEntry = -1;
};

bool operator==(const LevelFigures& a, const LevelFigures& b);
// The fields in the order above, as "{entries, turns, ...}".
void PrintTo(const LevelFigures& figures, std::ostream* os);

// In level order, IDLE first.
using ReportFigures = std::array<LevelFigures, WORKER_COUNT>;

ReportFigures FiguresOf(const Report& report);

// "%.1f" of numerator / denominator, times scale; 0.0 when denominator is 0.
std::string Ratio(std::int64_t numerator, std::int64_t denominator,
                  double scale = 1.0);

// A report's name as a field of --stats, escaped so that every row keeps
// its fields and no byte of it steers a terminal.
std::string StatsField(const std::string& text);

// The tab-separated table of --stats: its header, or the rows of a report.
std::string StatsHeader();
std::string StatsRows(const std::string& name, const Report& report);

// The tallies of many reports, gathered one report at a time.
struct TallySummary {
  std::int64_t reports = 0;
  std::int64_t risingStrictly = 0;  // tallies rose strictly with the level
  std::int64_t everyLevelRan = 0;
  std::array<std::vector<std::int64_t>, WORKER_COUNT> tallies;  // level order
};

void AddToSummary(TallySummary& summary, const Report& report);

// A report's tallies in level order, IDLE first.
using RankTallies = std::array<std::int64_t, WORKER_COUNT>;
RankTallies TalliesByRank(const Report& report);

// The one rule of a run's tallies, for every summary and table of them:
// each level made more entries than the one below it; every level made one.
bool RoseStrictly(const RankTallies& tallies);
bool EveryLevelRan(const RankTallies& tallies);

// The least, the quartiles, the median and the greatest of some tallies,
// each the value at its place in their sorted order (rounded down: of an
// even count the lower middle value is the median). All 0 for none.
struct Spread {
  std::int64_t least = 0;
  std::int64_t lowerQuartile = 0;
  std::int64_t median = 0;
  std::int64_t upperQuartile = 0;
  std::int64_t greatest = 0;
};

bool operator==(const Spread& a, const Spread& b);
// "{least, lower quartile, median, upper quartile, greatest}".
void PrintTo(const Spread& spread, std::ostream* os);

Spread SpreadOf(std::vector<std::int64_t> values);

// How far measured lies from predicted, in per cent; false where there is
// no prediction to measure against (none, or below half an entry).
bool Deviation(std::int64_t measured, double predicted, double& percent);

// With a model, each level's row also gives the entries its share predicts
// for a full log and how far the median lies from them; on more than one
// processor, the entries a perfect balancer would give it there.
std::string SummaryText(const TallySummary& summary,
                        const Model* model = nullptr, int processors = 1);

// The same as a tab-separated table for programs: a header, then a row per
// level with the counts of reports, the spread, and the prediction and the
// median's deviation in per cent ("-" without a model or a share).
std::string SummaryTsv(const TallySummary& summary,
                       const Model* model = nullptr, int processors = 1);

#endif
