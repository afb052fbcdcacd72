// SPDX-License-Identifier: MIT
// Two groups of runs told apart: a proportion of each (how many rose
// strictly) compared, and many tests' p-values held to one level together.
#ifndef PRIORITY_TRACE_STATS_TWO_GROUPS_H
#define PRIORITY_TRACE_STATS_TWO_GROUPS_H

#include <cstdint>
#include <vector>

#include "stats/stats.h"

// Fisher's exact test of kB of nB against kA of nA, two-sided as R's
// fisher.test: the probability, given both margins, of every table no more
// likely than the one seen (within a relative 1e-7, so that tables as
// likely are not lost to rounding). 1 where either group is empty.
double FisherExactP(std::int64_t kB, std::int64_t nB, std::int64_t kA,
                    std::int64_t nA);

// Newcombe's hybrid score interval (his method 10, 1998) for the difference
// kB/nB - kA/nA, from the Wilson interval of each: [-1, 1] at most, and no
// interval (coverage 0) where either group is empty.
Interval NewcombeDifference(std::int64_t kB, std::int64_t nB, std::int64_t kA,
                            std::int64_t nA, double confidence = kConfidence);

// Holm's step-down adjustment, as R's p.adjust(p, "holm"): the i-th
// smallest of m p-values times m - i + 1, never below an earlier one's and
// at most 1, each in its place. A p that is at or below the level after it
// keeps the chance that any of the m is found where none differs at or
// below the level.
std::vector<double> HolmAdjusted(const std::vector<double>& p);

#endif
