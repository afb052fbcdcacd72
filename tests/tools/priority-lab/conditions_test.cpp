// SPDX-License-Identifier: MIT
// A run's conditions from two /proc/stat texts: the hypervisor's share, the
// other tasks' and the run's own, worked by hand for each case, and every
// kind of text that tells nothing (a line malformed, a processor missing,
// counters that went back, no time between the readings).
#include "results/conditions.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "read_file.h"

namespace {

struct ConditionsCase {
  const char* name;
  std::string start, end;
  std::vector<int> cpus;
  double wall, own;
  std::vector<double> ownByCpu;
  long hz;
  // Expected, per cent; a fault's words instead where fault is not null.
  double steal, others, ownShare;
  bool clamped;
  const char* fault;
  // Per processor, in the set-up's order: steal and others (-1 unknown).
  std::vector<std::pair<double, double>> byCpu;
  double beside = 0;  // the lab's busy programs' seconds beside the run
};

// The machine's line and an interrupts line around the processors', as the
// kernel writes them.
std::string Stat(const std::string& cpus) {
  return "cpu  9999 0 9999 9999 0 0 0 0 0 0\n" + cpus +
         "intr 123456 0 9 0 0\nctxt 99\nbtime 1798000000\n";
}

// clang-format off
const ConditionsCase kCases[] = {
    // cpu 1: 80 user, 10 system, 10 steal of 100 ticks; cpu 2: 60 user and
    // 40 idle. Busy 1.5 s less the run's 1.2 s of 1.0 s x 2.
    {"steal_and_others_on_two_processors",
     Stat("cpu1 100 0 50 1000 0 0 0 10 0 0\ncpu2 200 0 0 500 0 0 0 0 0 0\n"),
     Stat("cpu1 180 0 60 1000 0 0 0 20 0 0\ncpu2 260 0 0 540 0 0 0 0 0 0\n"),
     {1, 2}, 1.0, 1.2, {0, 0.7, 0.5}, 100,
     5.0, 15.0, 60.0, false, nullptr, {{10.0, 20.0}, {0.0, 10.0}}},
    // As above, with the lab's own busy programs beside the run for 0.2 s:
    // no other tasks, nor the run's own; 0.1 s of them on each processor.
    {"the_labs_busy_programs_are_no_others",
     Stat("cpu1 100 0 50 1000 0 0 0 10 0 0\ncpu2 200 0 0 500 0 0 0 0 0 0\n"),
     Stat("cpu1 180 0 60 1000 0 0 0 20 0 0\ncpu2 260 0 0 540 0 0 0 0 0 0\n"),
     {1, 2}, 1.0, 1.2, {0, 0.7, 0.5}, 100,
     5.0, 5.0, 60.0, false, nullptr, {{10.0, 10.0}, {0.0, 0.0}}, 0.2},
    // As above, with 0.2 s of the run on no processor the sampler saw (its
    // main thread's): 0.1 s more of each.
    {"own_time_placed_on_none",
     Stat("cpu1 100 0 50 1000 0 0 0 10 0 0\ncpu2 200 0 0 500 0 0 0 0 0 0\n"),
     Stat("cpu1 180 0 60 1000 0 0 0 20 0 0\ncpu2 260 0 0 540 0 0 0 0 0 0\n"),
     {1, 2}, 1.0, 1.4, {0, 0.7, 0.5}, 100,
     5.0, 5.0, 70.0, false, nullptr, {{10.0, 10.0}, {0.0, 0.0}}},
    // The workers never on cpu 3: none of the run's time there but its part
    // of the main thread's, 0.05 s. cpu 2: 1.0 s busy less 0.95 s; cpu 3:
    // 0.3 s less 0.05 s.
    {"a_processor_the_workers_left_alone",
     Stat("cpu2 0 0 0 0 0 0 0 0\ncpu3 0 0 0 0 0 0 0 0\n"),
     Stat("cpu2 100 0 0 0 0 0 0 0\ncpu3 30 0 0 70 0 0 0 0\n"),
     {2, 3}, 1.0, 1.0, {0, 0, 0.9}, 100,
     0.0, 15.0, 50.0, false, nullptr, {{0.0, 5.0}, {0.0, 25.0}}},
    // nice, irq and softirq are busy; idle, iowait and steal are not.
    {"what_counts_as_busy",
     Stat("cpu0 0 0 0 0 0 0 0 0\n"), Stat("cpu0 10 10 10 20 20 10 10 10\n"),
     {0}, 1.0, 0.3, {}, 100,
     10.0, 20.0, 30.0, false, nullptr, {{10.0, -1}}},
    // Guest time is already within user and nice.
    {"guest_time_not_counted_twice",
     Stat("cpu3 0 0 0 0 0 0 0 0 0 0\n"), Stat("cpu3 50 0 0 50 0 0 0 0 40 0\n"),
     {3}, 1.0, 0.5, {}, 100,
     0.0, 0.0, 50.0, false, nullptr, {{0.0, -1}}},
    // 250 ticks a second: 100 busy ticks are 0.4 s.
    {"another_tick_rate",
     Stat("cpu0 0 0 0 0 0 0 0 0\n"), Stat("cpu0 100 0 0 150 0 0 0 0\n"),
     {0}, 1.0, 0.2, {}, 250,
     0.0, 20.0, 20.0, false, nullptr, {{0.0, -1}}},
    // The run's rusage above the processor's ticked busy time: 0, not -4.
    {"others_clamped_at_zero",
     Stat("cpu0 0 0 0 0 0 0 0 0\n"), Stat("cpu0 95 0 0 5 0 0 0 0\n"),
     {0}, 1.0, 0.99, {0.99}, 100,
     0.0, 0.0, 99.0, true, nullptr, {{0.0, 0.0}}},
    {"processor_missing_at_the_end",
     Stat("cpu1 0 0 0 0 0 0 0 0\ncpu2 0 0 0 0 0 0 0 0\n"),
     Stat("cpu1 50 0 0 50 0 0 0 0\n"),
     {1, 2}, 1.0, 0.5, {}, 100,
     -1, -1, 25.0, false, "cpu 2 is not in /proc/stat at the end", {}},
    {"malformed_counter",
     Stat("cpu1 0 x 0 0 0 0 0 0\n"), Stat("cpu1 50 0 0 50 0 0 0 0\n"),
     {1}, 1.0, 0.5, {}, 100,
     -1, -1, 50.0, false, "cpu 1 is not in /proc/stat at the start", {}},
    {"too_few_counters",
     Stat("cpu1 0 0 0 0 0 0 0\n"), Stat("cpu1 50 0 0 50 0 0 0 0\n"),
     {1}, 1.0, 0.5, {}, 100,
     -1, -1, 50.0, false, "cpu 1 is not in /proc/stat at the start", {}},
    {"counter_past_64_bits",
     Stat("cpu1 18446744073709551616 0 0 0 0 0 0 0\n"),
     Stat("cpu1 50 0 0 50 0 0 0 0\n"),
     {1}, 1.0, 0.5, {}, 100,
     -1, -1, 50.0, false, "cpu 1 is not in /proc/stat at the start", {}},
    {"processor_named_twice",
     Stat("cpu1 0 0 0 0 0 0 0 0\ncpu1 0 0 0 0 0 0 0 0\n"),
     Stat("cpu1 50 0 0 50 0 0 0 0\n"),
     {1}, 1.0, 0.5, {}, 100,
     -1, -1, 50.0, false, "cpu 1 is not in /proc/stat at the start", {}},
    {"not_a_processor_line",
     Stat("cpux 0 0 0 0 0 0 0 0\n"), Stat("cpu1 50 0 0 50 0 0 0 0\n"),
     {1}, 1.0, 0.5, {}, 100,
     -1, -1, 50.0, false, "cpu 1 is not in /proc/stat at the start", {}},
    // A counter that went back (offline and back, or past its width).
    {"counter_decreased",
     Stat("cpu1 18446744073709551615 0 0 0 0 0 0 0\n"),
     Stat("cpu1 5 0 0 95 0 0 0 0\n"),
     {1}, 1.0, 0.5, {}, 100,
     -1, -1, 50.0, false, "cpu 1's counters went back", {}},
    {"no_interval",
     Stat("cpu1 5 0 0 95 0 0 0 0\n"), Stat("cpu1 5 0 0 95 0 0 0 0\n"),
     {1}, 1.0, 0.5, {}, 100,
     -1, -1, 50.0, false,
     "the run spanned 0 ticks of /proc/stat a processor, fewer than 25", {}},
    // Enough ticks on the set-up, none on one of its processors.
    {"one_processor_stood_still",
     Stat("cpu1 0 0 0 0 0 0 0 0\ncpu2 7 0 0 0 0 0 0 0\n"),
     Stat("cpu1 100 0 0 0 0 0 0 0\ncpu2 7 0 0 0 0 0 0 0\n"),
     {1, 2}, 1.0, 1.0, {}, 100,
     -1, -1, 50.0, false, "no tick passed on cpu 2 between the readings", {}},
    // 24 ticks a processor, one fewer than the least.
    {"too_short",
     Stat("cpu1 0 0 0 0 0 0 0 0\ncpu2 0 0 0 0 0 0 0 0\n"),
     Stat("cpu1 24 0 0 0 0 0 0 0\ncpu2 12 0 0 12 0 0 0 0\n"),
     {1, 2}, 0.24, 0.24, {}, 100,
     -1, -1, 50.0, false,
     "the run spanned 24 ticks of /proc/stat a processor, fewer than 25", {}},
    {"just_long_enough",
     Stat("cpu1 0 0 0 0 0 0 0 0\n"), Stat("cpu1 25 0 0 0 0 0 0 0\n"),
     {1}, 0.25, 0.25, {}, 100,
     0.0, 0.0, 100.0, false, nullptr, {{0.0, -1}}},
    {"stat_unreadable",
     "", Stat("cpu1 25 0 0 0 0 0 0 0\n"),
     {1}, 1.0, 0.25, {}, 100,
     -1, -1, 25.0, false, "/proc/stat could not be read", {}},
    {"no_wall_time",
     Stat("cpu1 0 0 0 0 0 0 0 0\n"), Stat("cpu1 25 0 0 0 0 0 0 0\n"),
     {1}, 0.0, 0.0, {}, 100,
     -1, -1, -1, false, "the run took no time on no processor", {}},
};
// clang-format on

// Named in gtest's messages, not dumped as bytes.
void PrintTo(const ConditionsCase& c, std::ostream* out) { *out << c.name; }

class Conditions : public ::testing::TestWithParam<ConditionsCase> {};

TEST_P(Conditions, FromTwoReadings) {
  const ConditionsCase& c = GetParam();
  ConditionsInput input;
  input.start = c.start;
  input.end = c.end;
  input.cpus = c.cpus;
  input.wallSeconds = c.wall;
  input.ownSeconds = c.own;
  input.ownByCpu = c.ownByCpu;
  input.besideSeconds = c.beside;
  input.ticksPerSecond = c.hz;
  const RunConditions got = ConditionsOf(input);
  EXPECT_EQ(got.fault, c.fault == nullptr ? "" : c.fault);
  EXPECT_NEAR(got.steal, c.steal, 1e-9);
  EXPECT_NEAR(got.others, c.others, 1e-9);
  EXPECT_NEAR(got.own, c.ownShare, 1e-9);
  EXPECT_EQ(got.othersClamped, c.clamped);
  ASSERT_EQ(got.byCpu.size(), c.byCpu.size());
  for (std::size_t at = 0; at < c.byCpu.size(); ++at) {
    EXPECT_EQ(got.byCpu[at].cpu, c.cpus[at]);
    EXPECT_NEAR(got.byCpu[at].steal, c.byCpu[at].first, 1e-9) << at;
    EXPECT_NEAR(got.byCpu[at].others, c.byCpu[at].second, 1e-9) << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Conditions, ::testing::ValuesIn(kCases),
                         CaseName());

TEST(ProcessorTicks, ReadsEachProcessorLineAndNothingElse) {
  const std::vector<ProcessorTicks> all = ParseProcessorTicks(
      "cpu  1 2 3 4 5 6 7 8 9 10\n"
      "cpu0 11 12 13 14 15 16 17 18 19 20\n"
      "  cpu7\t21 22 23 24 25 26 27 28  \n"
      "cpu8 1 2 3\n"
      "intr 1 2 3 4 5 6 7 8 9\n"
      "cpu12 31 32 33 34 35 36 37 38");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].cpu, 0);
  EXPECT_EQ(all[0].ticks[kUserTicks], 11u);
  EXPECT_EQ(all[0].ticks[kStealTicks], 18u);
  EXPECT_EQ(all[1].cpu, 7);
  EXPECT_EQ(all[1].ticks[kIdleTicks], 24u);
  EXPECT_EQ(all[2].cpu, 12);
  EXPECT_EQ(all[2].ticks[kSoftirqTicks], 37u);
}

// This machine's own /proc/stat holds every processor the test may run on.
TEST(ProcessorTicks, ReadsThisMachinesProcessors) {
  const std::string text = ReadFile("/proc/stat");
  if (text.empty()) GTEST_SKIP() << "/proc/stat cannot be read here";
  cpu_set_t own;
  ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
  const std::vector<ProcessorTicks> all = ParseProcessorTicks(text);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &own)) continue;
    bool found = false;
    for (const ProcessorTicks& one : all) found = found || one.cpu == cpu;
    EXPECT_TRUE(found) << "cpu " << cpu;
  }
}

TEST(ConditionsSummary, MedianGreatestAndLeastOfTheRunsThatMeasured) {
  struct Case {
    std::vector<double> values;
    int runs;
    double median, greatest, least;
  };
  const Case cases[] = {
      {{3, 1, 2}, 3, 2, 3, 1},   {{4, 1, 3, 2}, 4, 2.5, 4, 1},
      {{-1, 7, -1}, 1, 7, 7, 7}, {{}, 0, -1, -1, -1},
      {{-1}, 0, -1, -1, -1},
  };
  for (const Case& c : cases) {
    const ShareSummary got = SummarizeShare(c.values);
    EXPECT_EQ(got.runs, c.runs);
    EXPECT_DOUBLE_EQ(got.median, c.median);
    EXPECT_DOUBLE_EQ(got.greatest, c.greatest);
    EXPECT_DOUBLE_EQ(got.least, c.least);
  }
  // Runs as a set-up gathers them: one failed to measure.
  RunConditions a, b, c;
  a.steal = 1;
  a.others = 10;
  a.own = 90;
  a.byCpu = {{1, 2, 20}, {2, 0, 0}};
  b.steal = 3;
  b.others = 30;
  b.own = 70;
  b.byCpu = {{1, 4, 40}, {2, 2, -1}};
  c.own = 50;
  c.fault = "no tick passed";
  const ConditionsSummary summary = SummarizeConditions({a, b, c});
  EXPECT_EQ(summary.steal.runs, 2);
  EXPECT_DOUBLE_EQ(summary.steal.median, 2);
  EXPECT_DOUBLE_EQ(summary.others.greatest, 30);
  EXPECT_EQ(summary.own.runs, 3);
  EXPECT_DOUBLE_EQ(summary.own.least, 50);
  ASSERT_EQ(summary.byCpu.size(), 2u);
  EXPECT_EQ(summary.byCpu[0].cpu, 1);
  EXPECT_DOUBLE_EQ(summary.byCpu[0].others.median, 30);
  EXPECT_EQ(summary.byCpu[1].cpu, 2);
  EXPECT_EQ(summary.byCpu[1].others.runs, 1);
  EXPECT_DOUBLE_EQ(summary.byCpu[1].steal.greatest, 2);
}

TEST(RunStart, InUtcToTheMillisecond) {
  EXPECT_EQ(UtcMillisecondsText({0, 5000000}), "1970-01-01T00:00:00.005Z");
  EXPECT_EQ(UtcMillisecondsText({1798184722, 999999999}),
            "2026-12-25T07:45:22.999Z");
  EXPECT_EQ(UtcMillisecondsText({1798184722, 0}), "2026-12-25T07:45:22.000Z");
}

}  // namespace
