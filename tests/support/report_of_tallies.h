// SPDX-License-Identifier: MIT
// Reports made by hand: of tallies alone, for the figures that read only
// those, or of a run log and the tallies it makes.
#ifndef PRIORITY_TRACE_TESTS_REPORT_OF_TALLIES_H
#define PRIORITY_TRACE_TESTS_REPORT_OF_TALLIES_H

#include <array>
#include <cstdint>
#include <string>

#include "levels_oracle.h"
#include "report/report_parser.h"

// Tallies given in level order, IDLE first.
inline Report TalliesOf(const std::array<std::int64_t, kLevels>& byLevel) {
  Report report;
  for (int level = 0; level < kLevels; ++level) {
    report.tallies[OracleWorkersByRank()[level]] = byLevel[level];
  }
  return report;
}

// A run log of these worker indices ("3306663"), with its tallies.
inline Report LogOf(const std::string& workers) {
  Report report;
  for (char c : workers) {
    report.entries.push_back(static_cast<std::uint8_t>(c - '0'));
    ++report.tallies[c - '0'];
  }
  return report;
}

#endif
