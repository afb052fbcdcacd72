// SPDX-License-Identifier: MIT
// The fair scheduler's weights as the kernel tables them (sched_prio_to_weight
// in kernel/sched/core.c), typed here once for the tests: the oracle that
// catches a slip in the product's own copy.
#ifndef PRIORITY_TRACE_TESTS_WEIGHTS_ORACLE_H
#define PRIORITY_TRACE_TESTS_WEIGHTS_ORACLE_H

#include <array>

inline constexpr int kOracleNiceMostUrgent = -20;

// By nice, from -20 up to 19.
inline constexpr std::array<long, 40> kOracleNiceWeights = {
    /* -20 */ 88761, 71755, 56483, 46273, 36291,
    /* -15 */ 29154, 23254, 18705, 14949, 11916,
    /* -10 */ 9548,  7620,  6100,  4904,  3906,
    /*  -5 */ 3121,  2501,  1991,  1586,  1277,
    /*   0 */ 1024,  820,   655,   526,   423,
    /*   5 */ 335,   272,   215,   172,   137,
    /*  10 */ 110,   87,    70,    56,    45,
    /*  15 */ 36,    29,    23,    18,    15,
};

inline long OracleNiceWeight(int nice) {
  return kOracleNiceWeights[nice - kOracleNiceMostUrgent];
}

inline constexpr long kOracleIdleWeight = 3;

#endif
