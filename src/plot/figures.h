// SPDX-License-Identifier: MIT
// The figures behind a report: how often and how long each level held the
// processor, and how the tallies of many reports compare.
#ifndef PRIORITY_TRACE_FIGURES_H
#define PRIORITY_TRACE_FIGURES_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"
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

// With a model, each level's row also gives the entries its share predicts
// for a full log and how far the median lies from them.
std::string SummaryText(const TallySummary& summary,
                        const Model* model = nullptr);

#endif
