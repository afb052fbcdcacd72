// SPDX-License-Identifier: MIT
// Each level as the kernel holds it after the layer applied it, for the
// scales of a privileged and an unprivileged process, and the class shown.
#include <gtest/gtest.h>
#include <sched.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "class_bands.h"
#include "levels_oracle.h"
#include "platform/linux/scheduling_limits.h"
#include "privilege.h"
#include "scales.h"
#include "subprocess.h"

namespace {

class KernelLevels : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(KernelLevels, EachLevelIsAppliedFromInsideAndThroughItsHandle) {
  const ScaleCase& c = GetParam();
  if (!RunningAsRoot()) GTEST_SKIP() << "the scales are chosen as root";
  const RunResult run =
      RunProgram(Command(c.prefix, c.ordinaryAccount, LEVEL_PROBE, c.asRoot));
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::string expected;
  const std::array<int, kLevels> byRank = OracleWorkersByRank();
  for (int level = 0; level < kLevels; ++level) {
    const Setting& s = c.levels[level];
    const bool realtime = s.policy == SCHED_FIFO || s.policy == SCHED_RR;
    for (const char* how : {"pseudo", "handle"}) {
      std::ostringstream line;
      line << level << " " << OracleShortName(byRank[level]) << " " << how
           << " ok=1 policy=" << s.policy
           << " nice=" << (realtime ? 0 : s.value)
           << " priority=" << (realtime ? s.value : 0) << "\n";
      expected += line.str();
    }
  }
  EXPECT_EQ(run.out.substr(0, run.out.find("class")), expected);
}

INSTANTIATE_TEST_SUITE_P(Scales, KernelLevels, ::testing::ValuesIn(kScales),
                         CaseName());

class KernelClass : public ::testing::TestWithParam<ClassBand> {};

TEST_P(KernelClass, ClassFollowsHowTheProcessIsScheduled) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root for every row";
  const ClassBand& band = GetParam();
  std::vector<std::string> prefix = {"nice", "-n", std::to_string(band.nice)};
  if (band.chrt != nullptr) {
    prefix.push_back("chrt");
    std::istringstream options(band.chrt);
    for (std::string option; options >> option;) prefix.push_back(option);
    prefix.push_back(IsRealtimePolicy(band.policy) ? "1" : "0");
  }
  const RunResult run = RunProgram(Command(prefix, false, LEVEL_PROBE));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.substr(run.out.find("class")),
            "class " + std::to_string(band.value) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, KernelClass, ::testing::ValuesIn(kClassBands),
                         CaseName());

TEST(KernelClass, TheProgramNamesItsClassLast) {
  const RunResult run =
      RunProgram({"nice", "-n", "12", PRIORITY_TRACE_PROGRAM});
  ASSERT_EQ(run.exitCode, 0);
  const size_t last = run.out.rfind('\n');
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(run.out.substr(last + 1), "BELOW_NORMAL_PRIORITY_CLASS");
}

}  // namespace
