// SPDX-License-Identifier: MIT
// The seven levels as the tests know them, typed here once and nowhere else
// in the tests: the oracle that catches a slip in the program's own table.
#ifndef PRIORITY_TRACE_TESTS_LEVELS_ORACLE_H
#define PRIORITY_TRACE_TESTS_LEVELS_ORACLE_H

#include <algorithm>
#include <array>
#include <string>

inline constexpr int kLevels = 7;

struct OracleLevel {
  const char* name;  // as the report prints it
  int value;         // the system's thread priority value
};

// By worker index: the report's order, alphabetical.
inline constexpr std::array<OracleLevel, kLevels> kOracle = {{
    {"THREAD_PRIORITY_ABOVE_NORMAL", 1},
    {"THREAD_PRIORITY_BELOW_NORMAL", -1},
    {"THREAD_PRIORITY_HIGHEST", 2},
    {"THREAD_PRIORITY_IDLE", -15},
    {"THREAD_PRIORITY_LOWEST", -2},
    {"THREAD_PRIORITY_NORMAL", 0},
    {"THREAD_PRIORITY_TIME_CRITICAL", 15},
}};

// The worker indices from the least urgent level to the most.
inline std::array<int, kLevels> OracleWorkersByRank() {
  std::array<int, kLevels> workers = {0, 1, 2, 3, 4, 5, 6};
  std::sort(workers.begin(), workers.end(),
            [](int a, int b) { return kOracle[a].value < kOracle[b].value; });
  return workers;
}

// "IDLE" for THREAD_PRIORITY_IDLE, as trace-plot shows the levels.
inline std::string OracleShortName(int worker) {
  return std::string(kOracle[worker].name).substr(16);
}

#endif
