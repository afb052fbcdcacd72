// SPDX-License-Identifier: MIT
#include "results/words.h"

#include <cstdio>

#include "experiment/priority_levels.h"

const char* RankName(int rank) {
  return ShortLevelName(LevelOrder.workerOfRank[rank]);
}

std::string Count(std::int64_t value) { return std::to_string(value); }

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}
