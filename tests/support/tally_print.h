// SPDX-License-Identifier: MIT
// How a failed check shows the figures of a report: every field, in the
// order they are declared.
#ifndef PRIORITY_TRACE_TESTS_TALLY_PRINT_H
#define PRIORITY_TRACE_TESTS_TALLY_PRINT_H

#include <ostream>

#include "tally/tally.h"

// "{entries, turns, longest turn, longest wait, first entry, last entry}".
inline void PrintTo(const LevelFigures& figures, std::ostream* os) {
  *os << "{" << figures.entries << ", " << figures.turns << ", "
      << figures.longestTurn << ", " << figures.longestWait << ", "
      << figures.firstEntry << ", " << figures.lastEntry << "}";
}

// "{least, lower quartile, median, upper quartile, greatest}".
inline void PrintTo(const Spread& spread, std::ostream* os) {
  *os << "{" << spread.least << ", " << spread.lowerQuartile << ", "
      << spread.median << ", " << spread.upperQuartile << ", "
      << spread.greatest << "}";
}

#endif
