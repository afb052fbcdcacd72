// SPDX-License-Identifier: MIT
// How the tests that need a processor to themselves tell whether they had
// it: other tasks' share of it from two /proc/stat texts and the tests' own
// time, and which processor was idlest.
#include "quiet_processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace {

// /proc/stat counts in hundredths of a second here.
constexpr double kTick = 0.01;

// The lines a kernel writes around those of the processors.
std::string Stat(const std::string& processors) {
  return "cpu  4000 10 800 20000 40 0 20 0 0 0\n" + processors +
         "intr 123456 0 9 0\nctxt 987654\nbtime 1700000000\n";
}

struct OthersCase {
  std::string name;
  std::string before, after;  // /proc/stat
  std::vector<int> cpus;
  double own;  // the test's seconds
  bool read;
  double percent;
  std::string why;  // "" when within the limit
};

void PrintTo(const OthersCase& c, std::ostream* os) { *os << c.name; }

// cpu5 spins beside the test's cpu6 in every case it appears in.
const std::string kBefore = Stat(
    "cpu5 3000 0 100 9000 0 0 10 0 0 0\n"
    "cpu6 1000 0 200 5000 10 0 5 0 0 0\n");

std::vector<OthersCase> OthersCases() {
  return {
      {"quiet",
       kBefore,
       Stat("cpu5 3100 0 100 9000 0 0 10 0 0 0\n"
            "cpu6 1040 0 205 5055 10 0 5 0 0 0\n"),
       {6},
       0.45,
       true,
       0,
       ""},
      // A unit of a counter either way is no one's.
      {"a_unit_over_its_own",
       kBefore,
       Stat("cpu5 3100 0 100 9000 0 0 10 0 0 0\n"
            "cpu6 1046 0 200 5000 10 0 5 0 0 0\n"),
       {6},
       0.45,
       true,
       100 * 0.01 / 0.46,
       ""},
      // 2.9 of 100 units beside its own is within 2 % and a unit; 3.5 not.
      {"within_the_limit_and_a_unit",
       kBefore,
       Stat("cpu6 1100 0 200 5000 10 0 5 0 0 0\n"),
       {6},
       0.971,
       true,
       2.9,
       ""},
      {"past_the_limit_and_a_unit",
       kBefore,
       Stat("cpu6 1100 0 200 5000 10 0 5 0 0 0\n"),
       {6},
       0.965,
       true,
       3.5,
       "processor 6 was not the test's alone: other tasks took 3.5 % of it"},
      {"a_spinner_beside",
       kBefore,
       Stat("cpu6 1090 0 200 5000 10 0 5 0 0 0\n"),
       {6},
       0.45,
       true,
       50,
       "processor 6 was not the test's alone: other tasks took 50.0 % of it"},
      // The hypervisor ran another guest a tenth of a second.
      {"stolen",
       kBefore,
       Stat("cpu6 1045 0 200 5000 10 0 5 10 0 0\n"),
       {6},
       0.45,
       true,
       100 * 0.1 / 0.55,
       "processor 6 was not the test's alone: other tasks took 18.2 % of it"},
      {"interrupts",
       kBefore,
       Stat("cpu6 1045 0 200 5000 10 4 11 0 0 0\n"),
       {6},
       0.45,
       true,
       100 * 0.1 / 0.55,
       "processor 6 was not the test's alone: other tasks took 18.2 % of it"},
      // Waiting for a disk is idle, not taken.
      {"idle_and_iowait",
       kBefore,
       Stat("cpu6 1045 0 200 5030 35 0 5 0 0 0\n"),
       {6},
       0.45,
       true,
       0,
       ""},
      // A guest's time is in user's already.
      {"guest_counted_once",
       kBefore,
       Stat("cpu6 1045 0 200 5000 10 0 5 0 45 0\n"),
       {6},
       0.45,
       true,
       0,
       ""},
      // The test ran on other processors as well.
      {"own_time_elsewhere",
       kBefore,
       Stat("cpu6 1045 0 200 5000 10 0 5 0 0 0\n"),
       {6},
       0.6,
       true,
       0,
       ""},
      // A kernel older than the steal column.
      {"no_steal_column",
       "cpu6 1000 0 200 5000 10 0 5\n",
       "cpu6 1090 0 200 5000 10 0 5\n",
       {6},
       0.45,
       true,
       50,
       "processor 6 was not the test's alone: other tasks took 50.0 % of it"},
      // Half of one of two: a quarter of the pair.
      {"two_one_shared",
       Stat("cpu3 100 0 0 900 0 0 0 0 0 0\n"
            "cpu5 3000 0 100 9000 0 0 10 0 0 0\n"),
       Stat("cpu3 150 0 0 900 0 0 0 0 0 0\n"
            "cpu5 3050 0 100 9000 0 0 10 0 0 0\n"),
       {3, 5},
       0.75,
       true,
       25,
       "processors 3,5 were not the test's alone: other tasks took 25.0 % of "
       "them"},
      {"not_in_the_readings",
       kBefore,
       Stat("cpu6 1045 0 200 5000 10 0 5 0 0 0\n"),
       {7},
       0.45,
       false,
       0,
       "processor 7 could not be watched in /proc/stat"},
  };
}

class OthersShare : public ::testing::TestWithParam<OthersCase> {};

TEST_P(OthersShare, IsTheBusyAndStolenTimeBeyondTheTestsOwn) {
  const OthersCase& c = GetParam();
  const OthersTook took =
      OthersBetween(ParseProcessorTimes(c.before, kTick),
                    ParseProcessorTimes(c.after, kTick), c.cpus, c.own, kTick);
  EXPECT_EQ(took.read, c.read);
  EXPECT_NEAR(took.percent, c.percent, 1e-6);
  EXPECT_EQ(took.within, c.why.empty());
  EXPECT_EQ(NotAloneReason(c.cpus, took), c.why);
}

INSTANTIATE_TEST_SUITE_P(Cases, OthersShare, ::testing::ValuesIn(OthersCases()),
                         CaseName());

TEST(ProcessorTimes, ReadsEachProcessorsLineInSeconds) {
  const ProcessorTable table = ParseProcessorTimes(
      Stat("cpu0 1 2 3 4 5 6 7 8 9 10\ncpu12 100 0 0 50 0 0 0 0\n"), kTick);
  ASSERT_EQ(table.size(), 2u);  // not the line of them all
  EXPECT_NEAR(table.at(0).busy, (1 + 2 + 3 + 6 + 7) * kTick, 1e-12);
  EXPECT_NEAR(table.at(0).idle, (4 + 5) * kTick, 1e-12);
  EXPECT_NEAR(table.at(0).steal, 8 * kTick, 1e-12);
  EXPECT_NEAR(table.at(12).busy, 1.0, 1e-12);
  EXPECT_NEAR(table.at(12).idle, 0.5, 1e-12);
}

TEST(ProcessorTimes, IdlestFirstOfThoseAllowed) {
  const ProcessorTable before = ParseProcessorTimes(
      Stat("cpu0 0 0 0 100 0 0 0 0\ncpu1 0 0 0 100 0 0 0 0\n"
           "cpu2 0 0 0 100 0 0 0 0\ncpu3 0 0 0 100 0 0 0 0\n"
           "cpu4 0 0 0 100 0 0 0 0\n"),
      kTick);
  // cpu1 and cpu2 idle throughout, cpu0 half, cpu3 busy, cpu4 gone.
  const ProcessorTable after = ParseProcessorTimes(
      Stat("cpu0 10 0 0 110 0 0 0 0\ncpu1 0 0 0 115 5 0 0 0\n"
           "cpu2 0 0 0 120 0 0 0 0\ncpu3 20 0 0 100 0 0 0 0\n"),
      kTick);
  EXPECT_EQ(ByIdleTime(before, after, {0, 1, 2, 3, 4}),
            (std::vector<int>{1, 2, 0, 3}));
  EXPECT_EQ(ByIdleTime(before, after, {3, 0}), (std::vector<int>{0, 3}));
  EXPECT_EQ(ProcessorList({1, 2, 0}), "1,2,0");
}

}  // namespace
