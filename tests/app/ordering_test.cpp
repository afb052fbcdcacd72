// SPDX-License-Identifier: MIT
// On one processor the levels compete, and the shares must show their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "privilege.h"
#include "quiet_processor.h"
#include "report_expect.h"
#include "subprocess.h"

namespace {

struct OrderingCase {
  const char* name;
  bool ordinaryAccount;
  const char* nice;
};

void PrintTo(const OrderingCase& c, std::ostream* os) { *os << c.name; }

class OneProcessor : public ::testing::TestWithParam<OrderingCase> {};

// The program on cpu, as the case runs it.
std::vector<std::string> OnProcessor(const OrderingCase& c, int cpu) {
  const std::vector<std::string> command = {"nice",
                                            "-n",
                                            c.nice,
                                            "taskset",
                                            "-c",
                                            std::to_string(cpu),
                                            PRIORITY_TRACE_PROGRAM};
  return c.ordinaryAccount ? AsOrdinaryAccount(command) : command;
}

TEST_P(OneProcessor, TalliesRiseStrictlyWithLevelAndEveryLevelRuns) {
  const OrderingCase& c = GetParam();
  if (c.ordinaryAccount && !RunningAsRoot()) {
    GTEST_SKIP() << "needs root to become nobody";
  }
  RunResult run;
  // The shares are the levels' only on a processor of their own.
  const std::string notAlone =
      MeasureAlone(1, [&](const std::vector<int>& cpus) {
        run = RunProgram(OnProcessor(c, cpus[0]));
      });
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Report report = ParseOrFail(run.out);
  ASSERT_EQ(TotalOf(report), 65535);
  if (!notAlone.empty()) GTEST_SKIP() << notAlone;

  const std::array<int, kLevels> byRank = OracleWorkersByRank();
  std::string tallies;
  for (int level = 0; level < kLevels; ++level) {
    tallies += std::to_string(report.tallies[byRank[level]]) + " ";
  }
  for (int level = 0; level < kLevels; ++level) {
    const std::int64_t count = report.tallies[byRank[level]];
    EXPECT_GT(count, 0) << "level " << level << " in " << tallies;
    if (level > 0) {
      EXPECT_GT(count, report.tallies[byRank[level - 1]])
          << "level " << level << " in " << tallies;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneProcessor,
    ::testing::Values(OrderingCase{"AsInvokedAtNice0", false, "0"},
                      OrderingCase{"AsInvokedAtNice10", false, "10"},
                      OrderingCase{"OrdinaryAccountAtNice0", true, "0"},
                      OrderingCase{"OrdinaryAccountAtNice10", true, "10"}),
    CaseName());

class OneProcessorRealtime : public ::testing::TestWithParam<const char*> {};

// Strict priority, as on the program's own platform: the first worker made,
// ABOVE_NORMAL, outranks the main thread that would make the others, and
// keeps the processor until the log is full.
TEST_P(OneProcessorRealtime, TheFirstWorkerMadeFillsTheWholeLog) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root for a real-time policy";
  // Fair tasks beside it change nothing of which thread runs: any of the
  // test's processors will do, the idlest best.
  const std::string cpu = std::to_string(QuietestProcessors(1).at(0));
  const RunResult run = RunProgram(
      {"chrt", GetParam(), "1", "taskset", "-c", cpu, PRIORITY_TRACE_PROGRAM});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Report report = ParseOrFail(run.out);
  EXPECT_EQ(report.tallies[0], 65535);  // worker 0: ABOVE_NORMAL
  EXPECT_EQ(report.className, "REALTIME_PRIORITY_CLASS");
}

INSTANTIATE_TEST_SUITE_P(Policies, OneProcessorRealtime,
                         ::testing::Values("--rr", "--fifo"),
                         [](const auto& info) {
                           return std::string(info.param + 2);
                         });

}  // namespace
