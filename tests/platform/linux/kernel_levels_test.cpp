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
#include "subprocess.h"

namespace {

struct Setting {
  int policy;
  int value;  // nice, or the real-time priority
};

struct ScaleCase {
  const char* name;
  std::vector<std::string> prefix;  // runs before the probe
  bool ordinaryAccount;             // the probe, after the prefix, as nobody
  std::vector<Setting> levels;      // IDLE first
  std::vector<std::string> asRoot = {};  // runs as root before all else
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Command(const std::vector<std::string>& prefix,
                                 bool ordinaryAccount, const char* program,
                                 const std::vector<std::string>& asRoot = {}) {
  std::vector<std::string> command = prefix;
  command.push_back(program);
  if (ordinaryAccount) command = AsOrdinaryAccount(command);
  command.insert(command.begin(), asRoot.begin(), asRoot.end());
  return command;
}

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

const int kFair = SCHED_OTHER;
const int kIdle = SCHED_IDLE;
const int kBatch = SCHED_BATCH;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Scales, KernelLevels,
    ::testing::Values(
        // May raise: NORMAL stays at the process's own nice.
        ScaleCase{"PrivilegedAtNice0", {}, false,
                  {{kIdle, 0}, {kFair, 4}, {kFair, 2}, {kFair, 0}, {kFair, -2}, {kFair, -4}, {kFair, -6}}},
        ScaleCase{"PrivilegedAtNice10", {"nice", "-n", "10"}, false,
                  {{kIdle, 10}, {kFair, 14}, {kFair, 12}, {kFair, 10}, {kFair, 8}, {kFair, 6}, {kFair, 4}}},
        // May not: TIME_CRITICAL sits at the process's own nice.
        ScaleCase{"UnprivilegedAtNice0", {}, true,
                  {{kIdle, 0}, {kFair, 10}, {kFair, 8}, {kFair, 6}, {kFair, 4}, {kFair, 2}, {kFair, 0}}},
        ScaleCase{"UnprivilegedAtNice10", {"nice", "-n", "10"}, true,
                  {{kIdle, 10}, {kFair, 19}, {kFair, 17}, {kFair, 15}, {kFair, 13}, {kFair, 11}, {kFair, 10}}},
        // A batch process keeps its workers batch: the same weights.
        ScaleCase{"BatchAtNice0", {"chrt", "-b", "0"}, false,
                  {{kIdle, 0}, {kBatch, 4}, {kBatch, 2}, {kBatch, 0}, {kBatch, -2}, {kBatch, -4}, {kBatch, -6}}},
        ScaleCase{"RealtimeFifo", {"chrt", "-f", "10"}, false,
                  {{SCHED_FIFO, 7}, {SCHED_FIFO, 8}, {SCHED_FIFO, 9}, {SCHED_FIFO, 10},
                   {SCHED_FIFO, 11}, {SCHED_FIFO, 12}, {SCHED_FIFO, 13}}},
        ScaleCase{"RealtimeRoundRobinNearTheTop", {"chrt", "-r", "98"}, false,
                  {{SCHED_RR, 93}, {SCHED_RR, 94}, {SCHED_RR, 95}, {SCHED_RR, 96},
                   {SCHED_RR, 97}, {SCHED_RR, 98}, {SCHED_RR, 99}}},
        // The reset-on-fork flag leaves the policy real-time.
        ScaleCase{"RealtimeFifoResetOnFork", {"chrt", "-R", "-f", "10"}, false,
                  {{SCHED_FIFO, 7}, {SCHED_FIFO, 8}, {SCHED_FIFO, 9}, {SCHED_FIFO, 10},
                   {SCHED_FIFO, 11}, {SCHED_FIFO, 12}, {SCHED_FIFO, 13}}},
        // Made real-time by root: without RLIMIT_RTPRIO, nothing above its own.
        ScaleCase{"UnprivilegedFifo", {}, true,
                  {{SCHED_FIFO, 14}, {SCHED_FIFO, 15}, {SCHED_FIFO, 16}, {SCHED_FIFO, 17},
                   {SCHED_FIFO, 18}, {SCHED_FIFO, 19}, {SCHED_FIFO, 20}},
                  {"chrt", "-f", "20"}},
        // Made idle by root: an ordinary account may not leave SCHED_IDLE.
        ScaleCase{"UnprivilegedIdle", {}, true,
                  {{kIdle, 0}, {kIdle, 0}, {kIdle, 0}, {kIdle, 0}, {kIdle, 0}, {kIdle, 0}, {kIdle, 0}},
                  {"chrt", "-i", "0"}}),
    CaseName());
// clang-format on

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
