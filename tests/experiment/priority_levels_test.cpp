// SPDX-License-Identifier: MIT
// The program's one table of the levels, and what is derived from it,
// against the tests' own knowledge of the levels.
#include "experiment/priority_levels.h"

#include <gtest/gtest.h>

#include <string>

#include "levels_oracle.h"

namespace {

TEST(PriorityLevels, NamesAndValuesAreTheSystemsInTheReportsOrder) {
  ASSERT_EQ(WORKER_COUNT, kLevels);
  for (int worker = 0; worker < kLevels; ++worker) {
    EXPECT_STREQ(PriorityNames[worker], kOracle[worker].name) << worker;
    EXPECT_EQ(PriorityValues[worker], kOracle[worker].value) << worker;
  }
}

TEST(PriorityLevels, RanksRunFromIdleToTimeCritical) {
  const std::array<int, kLevels> byRank = OracleWorkersByRank();
  for (int rank = 0; rank < kLevels; ++rank) {
    EXPECT_EQ(LevelOrder.workerOfRank[rank], byRank[rank]) << rank;
    EXPECT_EQ(LevelOrder.rankOfWorker[byRank[rank]], rank) << rank;
    EXPECT_EQ(LevelRank(kOracle[byRank[rank]].value), rank) << rank;
  }
  for (int other : {-16, -14, -3, 3, 14, 16, 31}) {
    EXPECT_EQ(LevelRank(other), -1) << other;
  }
}

TEST(PriorityLevels, ShortNamesAreTheNamesWithoutThePrefix) {
  for (int worker = 0; worker < kLevels; ++worker) {
    EXPECT_EQ(ShortLevelName(worker), OracleShortName(worker)) << worker;
  }
}

}  // namespace
