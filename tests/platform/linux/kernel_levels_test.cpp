// Each level as the kernel holds it after the layer applied it, for the
// scales of a privileged and an unprivileged process, and the class shown.
#include <gtest/gtest.h>
#include <sched.h>

#include <sstream>
#include <string>
#include <vector>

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
  bool ordinaryAccount;
  std::vector<Setting> levels;  // IDLE first
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Command(const std::vector<std::string>& prefix,
                                 bool ordinaryAccount, const char* program) {
  std::vector<std::string> command = prefix;
  command.push_back(program);
  return ordinaryAccount ? AsOrdinaryAccount(command) : command;
}

class KernelLevels : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(KernelLevels, EachLevelIsAppliedFromInsideAndThroughItsHandle) {
  const ScaleCase& c = GetParam();
  if (!RunningAsRoot()) GTEST_SKIP() << "the scales are chosen as root";
  const RunResult run =
      RunProgram(Command(c.prefix, c.ordinaryAccount, LEVEL_PROBE));
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::string expected;
  for (int level = 0; level < 7; ++level) {
    const Setting& s = c.levels[level];
    const bool realtime = s.policy == SCHED_FIFO || s.policy == SCHED_RR;
    for (const char* how : {"pseudo", "handle"}) {
      std::ostringstream line;
      line << level << " " << how << " ok=1 policy=" << s.policy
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
                   {SCHED_RR, 97}, {SCHED_RR, 98}, {SCHED_RR, 99}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct ClassCase {
  const char* name;
  std::vector<std::string> prefix;
  unsigned value;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class KernelClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(KernelClass, ClassFollowsHowTheProcessIsScheduled) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root for every row";
  const RunResult run =
      RunProgram(Command(GetParam().prefix, false, LEVEL_PROBE));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.substr(run.out.find("class")),
            "class " + std::to_string(GetParam().value) + "\n");
}

std::vector<std::string> Nice(int value) {
  return {"nice", "-n", std::to_string(value)};
}

INSTANTIATE_TEST_SUITE_P(
    Table, KernelClass,
    ::testing::Values(ClassCase{"Fifo", {"chrt", "-f", "1"}, 0x100},
                      ClassCase{"RoundRobin", {"chrt", "-r", "1"}, 0x100},
                      ClassCase{"SchedIdle", {"chrt", "-i", "0"}, 0x40},
                      ClassCase{"Batch", {"chrt", "-b", "0"}, 0x20},
                      ClassCase{"NiceMinus20", Nice(-20), 0x80},
                      ClassCase{"NiceMinus8", Nice(-8), 0x80},
                      ClassCase{"NiceMinus7", Nice(-7), 0x8000},
                      ClassCase{"NiceMinus1", Nice(-1), 0x8000},
                      ClassCase{"Nice0", Nice(0), 0x20},
                      ClassCase{"Nice9", Nice(9), 0x20},
                      ClassCase{"Nice10", Nice(10), 0x4000},
                      ClassCase{"Nice18", Nice(18), 0x4000},
                      ClassCase{"Nice19", Nice(19), 0x40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KernelClass, TheProgramNamesItsClassLast) {
  const RunResult run =
      RunProgram({"nice", "-n", "12", PRIORITY_TRACE_PROGRAM});
  ASSERT_EQ(run.exitCode, 0);
  const size_t last = run.out.rfind('\n');
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(run.out.substr(last + 1), "BELOW_NORMAL_PRIORITY_CLASS");
}

}  // namespace
