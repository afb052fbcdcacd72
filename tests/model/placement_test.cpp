// SPDX-License-Identifier: MIT
// The placement model and the balanced ideal, on placements whose shares are
// worked out by hand from the kernel's weights (the tests' own table).
#include "model/placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "weights_oracle.h"

namespace {

// The levels at root, nice 0, IDLE first: SCHED_IDLE, then nice 4, 2, 0,
// -2, -4, -6.
const std::vector<int> kRootNices = {4, 2, 0, -2, -4, -6};

std::vector<PlacedThread> RootLevels() {
  std::vector<PlacedThread> threads = {IdleThread()};
  for (const int nice : kRootNices) threads.push_back(FairThread(nice));
  return threads;
}

double RootLoad() {
  double load = kOracleIdleWeight;
  for (const int nice : kRootNices) load += OracleNiceWeight(nice);
  return load;
}

// The real-time levels under chrt --rr 1: priorities 1 to 7.
std::vector<PlacedThread> RealtimeLevels() {
  std::vector<PlacedThread> threads;
  for (int priority = 1; priority <= 7; ++priority) {
    threads.push_back(RealtimeThread(priority));
  }
  return threads;
}

struct PlacementCase {
  std::string name;
  std::vector<PlacedThread> threads;
  std::vector<PlacementInterval> intervals;
  std::vector<double> share;  // per cent, by hand
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

std::vector<double> RootWeightShares() {
  std::vector<double> shares = {100.0 * kOracleIdleWeight / RootLoad()};
  for (const int nice : kRootNices) {
    shares.push_back(100.0 * OracleNiceWeight(nice) / RootLoad());
  }
  return shares;
}

// LOWEST and NORMAL on one processor, the other five on the other, a
// second each: each level gets its weight over its processor's, of half.
std::vector<double> TwoGroupShares() {
  const double lowNormal = OracleNiceWeight(4) + OracleNiceWeight(0);
  const double rest = RootLoad() - lowNormal;
  return {50.0 * kOracleIdleWeight / rest,
          50.0 * OracleNiceWeight(4) / lowNormal,
          50.0 * OracleNiceWeight(2) / rest,
          50.0 * OracleNiceWeight(0) / lowNormal,
          50.0 * OracleNiceWeight(-2) / rest,
          50.0 * OracleNiceWeight(-4) / rest,
          50.0 * OracleNiceWeight(-6) / rest};
}

PlacementInterval Interval(std::vector<int> cpu, std::vector<double> seconds) {
  PlacementInterval interval;
  interval.cpu = std::move(cpu);
  interval.seconds = std::move(seconds);
  return interval;
}

std::vector<PlacementCase> Cases() {
  return {
      // One processor: the weights' shares, whatever each thread got.
      {"one_processor_is_the_weights",
       RootLevels(),
       {Interval({0, 0, 0, 0, 0, 0, 0}, {0.7, 0.1, 0.1, 0.1, 0, 0, 0}),
        Interval({0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0.3, 0.3, 0.4})},
       RootWeightShares()},
      // The 2-processor placement of the example: NORMAL 35.4 %,
      // TIME_CRITICAL 22.6 %.
      {"two_processors_by_their_groups",
       RootLevels(),
       {Interval({1, 0, 1, 0, 1, 1, 1},
                 {0.001, 0.3, 0.1, 0.7, 0.2, 0.3, 0.399})},
       TwoGroupShares()},
      // A thread that was not runnable takes nothing, and the time of its
      // processor goes to those that were.
      {"not_runnable_takes_nothing",
       {FairThread(0), FairThread(0), FairThread(5)},
       {Interval({0, -1, 0}, {0.6, 0.2, 0.4}),
        Interval({0, 0, -1}, {0.5, 0.5, 0})},
       {100.0 * (1.0 * 1024 / (1024 + 335) + 0.5) / 2, 25.0,
        100.0 * (1.0 * 335 / (1024 + 335)) / 2}},
      // Real time is strict: the highest priority has its processor.
      {"realtime_strict_on_one",
       RealtimeLevels(),
       {Interval({0, 0, 0, 0, 0, 0, 0}, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.4})},
       {0, 0, 0, 0, 0, 0, 100}},
      {"realtime_strict_on_two",
       RealtimeLevels(),
       {Interval({0, 1, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 0.2, 1.0, 0.8})},
       {0, 0, 0, 0, 0, 50, 50}},
      // Equals at the top take turns (SCHED_RR's round robin): they share
      // their processor's time evenly, each of them, and no one below gets
      // any.
      {"realtime_equals_share_round_robin",
       {RealtimeThread(3), RealtimeThread(3), FairThread(-20)},
       {Interval({0, 0, 0}, {0.5, 0.3, 0.2})},
       {50, 50, 0}},
      {"realtime_three_equals_above_one",
       {RealtimeThread(2), RealtimeThread(5), RealtimeThread(5),
        RealtimeThread(5)},
       {Interval({0, 0, 0, 0}, {0.3, 0.3, 0.3, 0.3})},
       {0, 100.0 / 3, 100.0 / 3, 100.0 / 3}},
      // Two equals on one processor and one alone on another, a second
      // each: the pair splits its two seconds, the lone one keeps its own.
      {"realtime_equals_beside_one_alone",
       {RealtimeThread(4), RealtimeThread(4), RealtimeThread(4)},
       {Interval({0, 0, 1}, {1.5, 0.5, 1.0})},
       {100.0 / 3, 100.0 / 3, 100.0 / 3}},
      // Real time first, whatever the fair weights beside it.
      {"realtime_before_fair",
       {FairThread(-20), RealtimeThread(1)},
       {Interval({0, 0}, {0.5, 0.5})},
       {0, 100}},
      // IDLE shares by its weight of 3, and alone it has all its processor.
      {"idle_by_its_weight",
       {IdleThread(), FairThread(0)},
       {Interval({0, 0}, {0.5, 0.5})},
       {100.0 * kOracleIdleWeight / (kOracleIdleWeight + 1024),
        100.0 * 1024 / (kOracleIdleWeight + 1024)}},
      {"idle_alone_on_its_processor",
       {IdleThread(), FairThread(0)},
       {Interval({1, 0}, {0.5, 0.5})},
       {50, 50}},
  };
}

class PlacementModel : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementModel, SharesAsWorkedOutByHand) {
  const PlacementCase& c = GetParam();
  const PlacementPrediction prediction =
      PredictPlacement(c.threads, c.intervals);
  ASSERT_EQ(prediction.share.size(), c.share.size());
  double total = 0, given = 0;
  for (std::size_t at = 0; at < c.share.size(); ++at) {
    EXPECT_NEAR(prediction.share[at], c.share[at], 1e-9) << "thread " << at;
    total += prediction.seconds[at];
  }
  // The model deals out the time the threads got, no more and no less.
  for (const PlacementInterval& interval : c.intervals) {
    for (std::size_t at = 0; at < interval.seconds.size(); ++at) {
      if (interval.cpu[at] >= 0) given += interval.seconds[at];
    }
  }
  EXPECT_NEAR(total, given, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlacementModel, ::testing::ValuesIn(Cases()),
                         CaseName());

struct IdealCase {
  std::string name;
  std::vector<PlacedThread> threads;
  int processors;
  double greatestLoad;  // by hand
  std::vector<double> share;
};

void PrintTo(const IdealCase& c, std::ostream* os) { *os << c.name; }

std::vector<double> Sevenths() { return std::vector<double>(7, 100.0 / 7); }

std::vector<IdealCase> IdealCases() {
  // On two processors the evenest split of the root levels' 10098 is
  // HIGHEST, ABOVE_NORMAL and NORMAL (5111) against the rest (4987).
  const double heavy =
      OracleNiceWeight(-4) + OracleNiceWeight(-2) + OracleNiceWeight(0);
  const double light = RootLoad() - heavy;
  return {
      {"one_processor_is_the_weights", RootLevels(), 1, RootLoad(),
       RootWeightShares()},
      {"two_processors_evenest_split",
       RootLevels(),
       2,
       heavy,
       {50.0 * kOracleIdleWeight / light, 50.0 * OracleNiceWeight(4) / light,
        50.0 * OracleNiceWeight(2) / light, 50.0 * OracleNiceWeight(0) / heavy,
        50.0 * OracleNiceWeight(-2) / heavy,
        50.0 * OracleNiceWeight(-4) / heavy,
        50.0 * OracleNiceWeight(-6) / light}},
      // Three: TIME_CRITICAL alone is above a third of the load, so it has
      // a processor and no more; the others' 6192 splits at best as HIGHEST
      // and BELOW_NORMAL (3156) against the rest (3036).
      {"three_processors_heaviest_alone",
       RootLevels(),
       3,
       static_cast<double>(OracleNiceWeight(-6)),
       {100.0 / 3 * kOracleIdleWeight / 3036,
        100.0 / 3 * OracleNiceWeight(4) / 3036,
        100.0 / 3 * OracleNiceWeight(2) / 3156,
        100.0 / 3 * OracleNiceWeight(0) / 3036,
        100.0 / 3 * OracleNiceWeight(-2) / 3036,
        100.0 / 3 * OracleNiceWeight(-4) / 3156, 100.0 / 3}},
      {"seven_processors_one_each", RootLevels(), 7,
       static_cast<double>(OracleNiceWeight(-6)), Sevenths()},
      {"more_processors_than_threads", RootLevels(), 15,
       static_cast<double>(OracleNiceWeight(-6)), Sevenths()},
      // Not a table of a billion processors' loads held to find it.
      {"a_billion_processors", RootLevels(), 1 << 30,
       static_cast<double>(OracleNiceWeight(-6)), Sevenths()},
  };
}

class Ideal : public ::testing::TestWithParam<IdealCase> {};

TEST_P(Ideal, EvenestWholeThreads) {
  const IdealCase& c = GetParam();
  const BalancedIdeal ideal = IdealPlacement(c.threads, c.processors);
  EXPECT_DOUBLE_EQ(ideal.greatestLoad, c.greatestLoad);
  EXPECT_DOUBLE_EQ(GreatestLoad(c.threads, ideal.cpu), c.greatestLoad);
  ASSERT_EQ(ideal.cpu.size(), c.threads.size());
  double total = 0;
  for (std::size_t at = 0; at < ideal.cpu.size(); ++at) {
    EXPECT_GE(ideal.cpu[at], 0);
    EXPECT_LT(ideal.cpu[at], c.processors);
    // No thread above one processor's time.
    EXPECT_LE(
        ideal.share[at],
        100.0 / std::min<std::size_t>(c.processors, c.threads.size()) + 1e-9);
    total += ideal.share[at];
    EXPECT_NEAR(ideal.share[at], c.share[at], 1e-9);
  }
  EXPECT_NEAR(total, 100.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ideal, ::testing::ValuesIn(IdealCases()),
                         CaseName());

TEST(Ideal, RealtimeThreadsSpreadFirst) {
  const BalancedIdeal ideal = IdealPlacement(RealtimeLevels(), 2);
  EXPECT_NE(ideal.cpu[6], ideal.cpu[5]);
  EXPECT_NEAR(ideal.share[6], 50, 1e-9);
  EXPECT_NEAR(ideal.share[5], 50, 1e-9);
}

// A placement exactly at the ideal's greatest load reaches it, however
// little room `within` leaves, and one exactly at the edge of that room
// reaches it too: three of one weight on two processors are at best 2048
// on one, and all three together 3072, half as much again.
struct ReachCase {
  std::string name;
  std::vector<int> cpu;
  double within;
  double atIdeal;  // per cent, by hand
  double overIdeal;
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class Reach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(Reach, CountsAPlacementAtTheIdealAsReachingIt) {
  const ReachCase& c = GetParam();
  const std::vector<PlacedThread> threads = {FairThread(0), FairThread(0),
                                             FairThread(0)};
  const IdealReach reach =
      ReachOfIdeal(threads, {Interval(c.cpu, {1, 1, 1})}, {2}, 2, c.within);
  EXPECT_DOUBLE_EQ(reach.atIdeal, c.atIdeal);
  EXPECT_DOUBLE_EQ(reach.overIdeal, c.overIdeal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reach,
    ::testing::Values(
        ReachCase{"exactly_the_ideal_with_no_room", {0, 0, 1}, 0, 100, 0},
        ReachCase{"exactly_the_ideal_on_the_other", {1, 0, 1}, 0.01, 100, 0},
        ReachCase{"at_the_edge_of_the_room", {1, 1, 1}, 0.5, 100, 50},
        ReachCase{"just_past_it", {1, 1, 1}, 0.49, 0, 50}),
    CaseName());

// Two threads of one weight, and IDLE, on three processors: a second the
// two together on one, three apart, two apart with IDLE beside one of them.
// Together the load is twice the ideal's; IDLE's weight beside another's is
// within a per cent of it, and counts as reaching it.
TEST(Ideal, ReachedWhereTheHeaviestLoadIsTheIdeals) {
  const std::vector<PlacedThread> threads = {FairThread(0), FairThread(0),
                                             IdleThread()};
  const std::vector<PlacementInterval> intervals = {{{0, 0, -1}, {0.5, 0.5, 0}},
                                                    {{0, 1, -1}, {3, 3, 0}},
                                                    {{0, 1, 1}, {2, 2, 0.001}}};
  const IdealReach reach = ReachOfIdeal(threads, intervals, {1, 3, 2}, 3, 0.01);
  EXPECT_NEAR(reach.atIdeal, 100.0 * 5 / 6, 1e-9);
  const double idleOver =
      static_cast<double>(kOracleIdleWeight) / OracleNiceWeight(0);
  EXPECT_NEAR(reach.overIdeal, 100.0 * (1 * 1.0 + 2 * idleOver) / 6, 1e-9);
  // Where a per cent is not enough, IDLE beside another misses the ideal.
  EXPECT_NEAR(ReachOfIdeal(threads, intervals, {1, 3, 2}, 3, 0.001).atIdeal,
              100.0 * 3 / 6, 1e-9);
  // No time sampled: nothing reached, nothing over.
  const IdealReach none = ReachOfIdeal(threads, {}, {}, 3, 0.01);
  EXPECT_EQ(none.atIdeal, 0);
  EXPECT_EQ(none.overIdeal, 0);
}

}  // namespace
