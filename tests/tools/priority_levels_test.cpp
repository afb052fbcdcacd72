// SPDX-License-Identifier: MIT
// priority-levels: the scheduler's weight model, and each level as the
// kernel holds it, read back for every kind of process.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "levels_oracle.h"
#include "scales.h"
#include "subprocess.h"
#include "model/weights.h"

namespace {

TEST(Weights, AreTheKernelsTable) {
  // nice, weight: both ends, nice 0 and a few between.
  const long table[][2] = {{-20, 88761}, {-6, 3906}, {-1, 1277}, {0, 1024},
                           {1, 820},     {10, 110},  {19, 15}};
  for (const auto& row : table) {
    EXPECT_EQ(NiceWeight(static_cast<int>(row[0])), row[1]) << row[0];
  }
  EXPECT_EQ(kIdleWeight, 3);
}

struct ShareCase {
  const char* name;
  std::vector<long> weights;
  std::vector<double> shares;  // per cent, worked out by hand
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class Shares : public ::testing::TestWithParam<ShareCase> {};

TEST_P(Shares, AreEachWeightAgainstAllOfThem) {
  const std::vector<double> shares = SharesOf(GetParam().weights);
  ASSERT_EQ(shares.size(), GetParam().shares.size());
  for (std::size_t i = 0; i < shares.size(); ++i) {
    EXPECT_NEAR(shares[i], GetParam().shares[i], 0.005) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Weights, Shares,
    ::testing::Values(
        // Root at nice 0: 3 + 423 + 655 + 1024 + 1586 + 2501 + 3906 = 10098.
        ShareCase{"RootAtNice0",
                  {3, 423, 655, 1024, 1586, 2501, 3906},
                  {0.0297, 4.1889, 6.4865, 10.1406, 15.7061, 24.7673, 38.6809}},
        // nobody at nice 10: 3 + 15 + 23 + 36 + 56 + 87 + 110 = 330.
        ShareCase{"NobodyAtNice10",
                  {3, 15, 23, 36, 56, 87, 110},
                  {0.9091, 4.5455, 6.9697, 10.9091, 16.9697, 26.3636, 33.3333}},
        ShareCase{
            "AllIdle",
            {3, 3, 3, 3, 3, 3, 3},
            {14.2857, 14.2857, 14.2857, 14.2857, 14.2857, 14.2857, 14.2857}},
        // A level without weight (refused) takes no share.
        ShareCase{"OneRefused", {1024, -1, 1024}, {50, -1, 50}},
        ShareCase{"NoneWeighs", {-1, -1}, {-1, -1}}),
    CaseName());

const char* PolicyName(int policy) {
  switch (policy) {
    case SCHED_OTHER:
      return "SCHED_OTHER";
    case SCHED_BATCH:
      return "SCHED_BATCH";
    case SCHED_IDLE:
      return "SCHED_IDLE";
    case SCHED_FIFO:
      return "SCHED_FIFO";
    case SCHED_RR:
      return "SCHED_RR";
  }
  return "?";
}

std::vector<std::vector<std::string>> TsvRows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) {
      fields.push_back(cell);
    }
    rows.push_back(fields);
  }
  return rows;
}

// The exact table for a privileged process at nice 0, as worked out by
// hand from the kernel's weights.
TEST(PriorityLevelsTsv, ForRootAtNice0IsExact) {
  if (!RunningAsRoot()) GTEST_SKIP() << "the table is root's";
  const RunResult run =
      RunProgram({"nice", "-n", "0", PRIORITY_LEVELS, "--tsv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "level\tpolicy\tvalue\tweight\tshare\n"
            "IDLE\tSCHED_IDLE\t-\t3\t0.03\n"
            "LOWEST\tSCHED_OTHER\t4\t423\t4.19\n"
            "BELOW_NORMAL\tSCHED_OTHER\t2\t655\t6.49\n"
            "NORMAL\tSCHED_OTHER\t0\t1024\t10.14\n"
            "ABOVE_NORMAL\tSCHED_OTHER\t-2\t1586\t15.71\n"
            "HIGHEST\tSCHED_OTHER\t-4\t2501\t24.77\n"
            "TIME_CRITICAL\tSCHED_OTHER\t-6\t3906\t38.68\n");
}

class PriorityLevelsReadBack : public ::testing::TestWithParam<ScaleCase> {};

// What the kernel holds, for every kind of process the layer knows: the
// policy and value of each row, and the weights' shares, which add up to a
// whole processor, or strict priorities.
TEST_P(PriorityLevelsReadBack, RowsAreWhatTheKernelHolds) {
  const ScaleCase& c = GetParam();
  if (!RunningAsRoot()) GTEST_SKIP() << "the kinds of process are made as root";
  const RunResult run = RunProgram(
      Command(c.prefix, c.ordinaryAccount, PRIORITY_LEVELS, c.asRoot));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const RunResult tsv = RunProgram([&] {
    std::vector<std::string> command =
        Command(c.prefix, c.ordinaryAccount, PRIORITY_LEVELS, c.asRoot);
    command.push_back("--tsv");
    return command;
  }());
  ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
  const auto rows = TsvRows(tsv.out);
  ASSERT_EQ(rows.size(), 8u) << tsv.out;
  const std::array<int, kLevels> byRank = OracleWorkersByRank();
  double total = 0;
  for (int rank = 0; rank < kLevels; ++rank) {
    const std::vector<std::string>& row = rows[rank + 1];
    ASSERT_EQ(row.size(), 5u);
    const Setting& expected = c.levels[rank];
    const bool realtime =
        expected.policy == SCHED_FIFO || expected.policy == SCHED_RR;
    EXPECT_EQ(row[0], OracleShortName(byRank[rank]));
    EXPECT_EQ(row[1], PolicyName(expected.policy)) << row[0];
    EXPECT_EQ(row[2], expected.policy == SCHED_IDLE
                          ? "-"
                          : std::to_string(expected.value))
        << row[0];
    if (realtime) {
      EXPECT_EQ(row[3], "-") << row[0];
      EXPECT_EQ(row[4], "-") << row[0];
    } else {
      total += std::stod(row[4]);
    }
  }
  if (c.levels[0].policy != SCHED_FIFO && c.levels[0].policy != SCHED_RR) {
    EXPECT_NEAR(total, 100.0, 0.05);
  }
  // The table for people says the same, and how the process runs.
  EXPECT_NE(run.out.find(PolicyName(c.levels[kLevels - 1].policy)),
            std::string::npos);
  EXPECT_NE(run.out.find("; prints "), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Scales, PriorityLevelsReadBack,
                         ::testing::ValuesIn(kScales), CaseName());

// A level the platform refuses shows as refused, with its reason, and takes
// no share.
TEST(PriorityLevels, ARefusedLevelShowsAsRefused) {
  RunOptions refuse;
  refuse.environment = {"PRIORITY_TRACE_FAKE=priority-refused=2"};
  const RunResult tsv = RunProgram({PRIORITY_LEVELS_FAKE, "--tsv"}, refuse);
  ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
  const auto rows = TsvRows(tsv.out);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"BELOW_NORMAL", "refused", "-",
                                               "-", "-"}));
  const RunResult table = RunProgram({PRIORITY_LEVELS_FAKE}, refuse);
  EXPECT_NE(table.out.find("BELOW_NORMAL   refused: Operation not permitted\n"),
            std::string::npos)
      << table.out;
}

TEST(PriorityLevels, UsageAndUnknownOptions) {
  const RunResult help = RunProgram({PRIORITY_LEVELS, "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("usage: priority-levels [--tsv]\n", 0), 0u);
  const RunResult bad = RunProgram({PRIORITY_LEVELS, "-x"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.err.rfind("priority-levels: unknown option -x\n", 0), 0u);
}

}  // namespace
