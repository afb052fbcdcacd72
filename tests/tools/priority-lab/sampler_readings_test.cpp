// SPDX-License-Identifier: MIT
// What the lab's sampler makes of its readings, on readings made up here:
// a worker's settings and the time it ran before taking them, and, between
// each two samples, where each worker ran and whether it was runnable.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <string>
#include <vector>

#include "levels_oracle.h"
#include "run/sampler.h"

namespace {

ThreadReading Reading(int sample, double run, int cpu, char state, int nice) {
  ThreadReading reading;
  reading.sample = sample;
  reading.run = run;
  reading.cpu = cpu;
  reading.state = state;
  reading.policy = SCHED_OTHER;
  reading.nice = nice;
  return reading;
}

// A worker first seen at the main thread's nice 0 on cpu 2, then at its
// level's nice 4 from the third sample on cpu 1: the time before it took
// its level is its run time when first seen at it (0.05 s), never when
// last; what it ran before it was first seen is put on the processor of
// that first reading.
TEST(SamplerReadings, TheTimeBeforeALevelIsWhenFirstSeenAtIt) {
  const std::vector<ThreadReading> readings = {
      Reading(0, 0.01, 2, 'R', 0), Reading(1, 0.02, 2, 'R', 0),
      Reading(2, 0.05, 1, 'R', 4), Reading(3, 0.07, 1, 'R', 4),
      Reading(4, 0.09, 1, 'S', 4)};
  const SampledLevel level = LevelOf(4321, readings);
  EXPECT_EQ(level.tid, 4321);
  EXPECT_EQ(level.nice, 4);
  EXPECT_EQ(level.placed.kind, PolicyKind::kFair);
  EXPECT_EQ(level.placed.weight, FairThread(4).weight);
  EXPECT_DOUBLE_EQ(level.run, 0.09);
  EXPECT_DOUBLE_EQ(level.runBeforeLevel, 0.05);
  ASSERT_EQ(level.onCpu.size(), 3u);
  EXPECT_DOUBLE_EQ(level.onCpu[2], 0.01);
  EXPECT_DOUBLE_EQ(level.onCpu[0] + level.onCpu[1], 0);
}

// Seven workers over four samples, 10 ms apart:
// - IDLE (rank 0) runs on cpu 0 throughout;
// - LOWEST (1) moves from cpu 0 to cpu 1 between the first two samples:
//   what it ran then, it ran where the second found it;
// - BELOW_NORMAL (2) waits to run on cpu 0 and never gets a turn: runnable,
//   so in the placement, with no time;
// - NORMAL (3) sleeps: in no placement;
// - ABOVE_NORMAL (4) is not read at the second sample: in neither of the
//   intervals beside it, and what it ran across them is on no processor;
// - the others sleep; between the last two samples nothing ran or waited,
//   and that interval is left out.
TEST(SamplerReadings, EachIntervalPutsItsTimeWhereTheWorkerRan) {
  std::vector<std::vector<ThreadReading>> readings(kLevels);
  for (int k = 0; k < 4; ++k) {
    const double idle = 0.001 * std::min(k, 2);
    readings[0].push_back(Reading(k, idle, 0, k < 2 ? 'R' : 'S', 0));
    readings[1].push_back(Reading(k, 0.100 + 0.004 * std::min(k, 2),
                                  k == 0 ? 0 : 1, k < 2 ? 'R' : 'S', 0));
    readings[2].push_back(Reading(k, 0.050, 0, k < 3 ? 'R' : 'S', 0));
    readings[3].push_back(Reading(k, 0.020, 1, 'S', 0));
    if (k != 1) {
      readings[4].push_back(
          Reading(k, 0.030 + 0.01 * std::min(k, 2), 1, k < 3 ? 'R' : 'S', 0));
    }
    for (int rank = 5; rank < kLevels; ++rank) {
      readings[rank].push_back(Reading(k, 0.010, 1, 'S', 0));
    }
  }
  RunSample sample;
  sample.samples = 4;
  BySample bySample;
  for (int rank = 0; rank < kLevels; ++rank) {
    bySample[rank].assign(sample.samples, nullptr);
    for (const ThreadReading& reading : readings[rank]) {
      bySample[rank][reading.sample] = &reading;
    }
  }
  AddIntervals(bySample, {0.0, 0.01, 0.02, 0.03}, sample);

  ASSERT_EQ(sample.intervals.size(), 2u);
  ASSERT_EQ(sample.intervalSeconds.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE("interval " + std::to_string(k));
    EXPECT_EQ(sample.intervals[k].cpu,
              (std::vector<int>{0, 1, 0, -1, -1, -1, -1}));
    EXPECT_DOUBLE_EQ(sample.intervalSeconds[k], 0.01);
    EXPECT_NEAR(sample.intervals[k].seconds[0], 0.001, 1e-12);
    EXPECT_NEAR(sample.intervals[k].seconds[1], 0.004, 1e-12);
    EXPECT_EQ(sample.intervals[k].seconds[2], 0);
  }
  // Each level's time on each processor, where it ran.
  ASSERT_EQ(sample.levels[1].onCpu.size(), 2u);
  EXPECT_EQ(sample.levels[1].onCpu[0], 0);
  EXPECT_NEAR(sample.levels[1].onCpu[1], 0.008, 1e-12);
  ASSERT_GE(sample.levels[0].onCpu.size(), 1u);
  EXPECT_NEAR(sample.levels[0].onCpu[0], 0.002, 1e-12);
  double unread = 0;
  for (const double seconds : sample.levels[4].onCpu) unread += seconds;
  EXPECT_EQ(unread, 0);
}

}  // namespace
