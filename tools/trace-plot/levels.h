// The seven levels in their order, IDLE first, as trace-plot shows them.
#ifndef PRIORITY_TRACE_LEVELS_H
#define PRIORITY_TRACE_LEVELS_H

#include <array>

#include "report_parser.h"

// The worker index of each level, and the level of each worker index.
inline constexpr int kWorkerOfLevel[kLevelCount] = {3, 4, 1, 5, 0, 2, 6};
inline constexpr std::array<int, kLevelCount> kLevelOfWorker = [] {
  std::array<int, kLevelCount> levels{};
  for (int level = 0; level < kLevelCount; ++level) {
    levels[kWorkerOfLevel[level]] = level;
  }
  return levels;
}();
inline constexpr const char* kLevelName[kLevelCount] = {
    "IDLE",         "LOWEST",  "BELOW_NORMAL", "NORMAL",
    "ABOVE_NORMAL", "HIGHEST", "TIME_CRITICAL"};

#endif
