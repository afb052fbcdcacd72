// SPDX-License-Identifier: MIT
#include "tally/tally.h"

#include <algorithm>

// Turns a report's per-worker data into figures by level and gathers them over many reports. Log
// entries and tallies come indexed by worker, and LevelOrder maps between worker and rank, so
// results are in level order. AddToSummary appends one report's tallies to the per-level lists of
// a TallySummary, which have the form SpreadOf takes.
bool operator==(const LevelFigures& a, const LevelFigures& b) {
  return a.entries == b.entries && a.turns == b.turns &&
         a.longestTurn == b.longestTurn && a.longestWait == b.longestWait &&
         a.firstEntry == b.firstEntry && a.lastEntry == b.lastEntry;
}

ReportFigures FiguresOf(const Report& report) {
  ReportFigures figures;
  const std::vector<std::uint8_t>& log = report.entries;
  const std::size_t n = log.size();
  // A turn at a time: from its first entry to the last of its level.
  for (std::size_t at = 0; at < n;) {
    std::size_t end = at + 1;
    while (end < n && log[end] == log[at]) ++end;
    // Each entry is a worker number used directly as an index, so it must be below WORKER_COUNT.
    LevelFigures& own = figures[LevelOrder.rankOfWorker[log[at]]];
    const std::int64_t first = static_cast<std::int64_t>(at);
    const std::int64_t length = static_cast<std::int64_t>(end - at);
    ++own.turns;
    own.longestTurn = std::max(own.longestTurn, length);
    // A wait needs an earlier turn, so entries before a level's first turn do not count. In the
    // log 3 3 5 3, worker 3's second turn starts at 3 after its last entry at 1: a wait of 3 - 1 -
    // 1 = 1.
    if (own.lastEntry >= 0) {
      own.longestWait = std::max(own.longestWait, first - own.lastEntry - 1);
    }
    if (own.firstEntry < 0) own.firstEntry = first;
    own.lastEntry = first + length - 1;
    own.entries += length;
    at = end;
  }
  return figures;
}

LevelTallies TalliesByLevel(const Report& report) {
  LevelTallies byLevel;
  for (int level = 0; level < WORKER_COUNT; ++level) {
    byLevel[level] = report.tallies[LevelOrder.workerOfRank[level]];
  }
  return byLevel;
}

bool RoseStrictly(const LevelTallies& byLevel) {
  // Searches for a neighbouring pair that fails to rise; equal tallies count as such a pair, so 3
  // 5 5 is not strict.
  return std::adjacent_find(byLevel.begin(), byLevel.end(),
                            [](std::int64_t lower, std::int64_t higher) {
                              return higher <= lower;
                            }) == byLevel.end();
}

bool EveryLevelRan(const LevelTallies& byLevel) {
  return std::all_of(byLevel.begin(), byLevel.end(),
                     [](std::int64_t tally) { return tally > 0; });
}

void AddToSummary(TallySummary& summary, const Report& report) {
  const LevelTallies byLevel = TalliesByLevel(report);
  for (int level = 0; level < WORKER_COUNT; ++level) {
    summary.tallies[level].push_back(byLevel[level]);
  }
  ++summary.reports;
  summary.risingStrictly += RoseStrictly(byLevel);
  summary.everyLevelRan += EveryLevelRan(byLevel);
}

bool operator==(const Spread& a, const Spread& b) {
  return a.least == b.least && a.lowerQuartile == b.lowerQuartile &&
         a.median == b.median && a.upperQuartile == b.upperQuartile &&
         a.greatest == b.greatest;
}

Spread SpreadOf(std::vector<std::int64_t> values) {
  Spread spread;
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  // The return above keeps this from wrapping on an empty list. Four values give last = 3, so the
  // quartiles and median are at places 0, 1 and 2.
  const std::size_t last = values.size() - 1;
  spread.least = values.front();
  spread.lowerQuartile = values[last / 4];
  spread.median = values[last / 2];
  spread.upperQuartile = values[last * 3 / 4];
  spread.greatest = values.back();
  return spread;
}

bool Deviation(std::int64_t measured, double predicted, double& percent) {
  // Also keeps the division below away from zero; percent stays untouched.
  if (predicted < 0.5) return false;
  percent = 100.0 * (static_cast<double>(measured) - predicted) / predicted;
  return true;
}
