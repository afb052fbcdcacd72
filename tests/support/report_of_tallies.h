// SPDX-License-Identifier: MIT
// A report made of tallies alone, for the figures that read only those.
#ifndef PRIORITY_TRACE_TESTS_REPORT_OF_TALLIES_H
#define PRIORITY_TRACE_TESTS_REPORT_OF_TALLIES_H

#include <array>
#include <cstdint>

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

#endif
