// SPDX-License-Identifier: MIT
// What reports add up to: how often and how long each level held the
// processor in one report's log, and how the tallies of many compare.
#ifndef PRIORITY_TRACE_TALLY_TALLY_H
#define PRIORITY_TRACE_TALLY_TALLY_H

#include <array>
#include <cstdint>
#include <vector>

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

// In level order, IDLE first.
using ReportFigures = std::array<LevelFigures, WORKER_COUNT>;

ReportFigures FiguresOf(const Report& report);

// Tallies in level order, IDLE first, as tables and figures give them.
using LevelTallies = std::array<std::int64_t, WORKER_COUNT>;

LevelTallies TalliesByLevel(const Report& report);

// Whether the tallies rose strictly with the level, each above the one
// below it: the one definition of "rose strictly".
bool RoseStrictly(const LevelTallies& byLevel);

// Whether every level made at least one entry.
bool EveryLevelRan(const LevelTallies& byLevel);

// The tallies of many reports, gathered one report at a time.
struct TallySummary {
  std::int64_t reports = 0;
  std::int64_t risingStrictly = 0;  // reports whose tallies RoseStrictly
  std::int64_t everyLevelRan = 0;
  std::array<std::vector<std::int64_t>, WORKER_COUNT> tallies;  // level order
};

void AddToSummary(TallySummary& summary, const Report& report);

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

Spread SpreadOf(std::vector<std::int64_t> values);

// How far measured lies from predicted, in per cent; false where there is
// no prediction to measure against (none, or below half an entry).
bool Deviation(std::int64_t measured, double predicted, double& percent);

#endif
