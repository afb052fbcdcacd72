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
#include "model/levels_tsv.h"
#include "model/model.h"
#include "model/weights.h"
#include "privilege.h"
#include "read_file.h"
#include "scales.h"
#include "subprocess.h"
#include "text/fields.h"
#include "weights_oracle.h"

namespace {

// Every nice value against the oracle's table, which is itself checked for
// the one rule the kernel's table follows: each step 1.19 to 1.31 times the
// weight of the next (a slip of a digit breaks it).
TEST(Weights, AreTheKernelsTable) {
  for (int nice = -20; nice <= 19; ++nice) {
    EXPECT_EQ(NiceWeight(nice), OracleNiceWeight(nice)) << "nice " << nice;
    if (nice < 19) {
      const double step =
          double(OracleNiceWeight(nice)) / OracleNiceWeight(nice + 1);
      EXPECT_NEAR(step, 1.25, 0.06) << "oracle at nice " << nice;
    }
  }
  EXPECT_EQ(OracleNiceWeight(0), 1024);
  EXPECT_EQ(kIdleWeight, kOracleIdleWeight);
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
    rows.push_back(SplitFields(line, '\t'));
  }
  return rows;
}

// The exact table for a privileged process at nice 0, as worked out by
// hand from the kernel's weights: the fixture that trace-plot reads too.
TEST(PriorityLevelsTsv, ForRootAtNice0IsExact) {
  if (!RunningAsRoot()) GTEST_SKIP() << "the table is root's";
  const RunResult run =
      RunProgram({"nice", "-n", "0", PRIORITY_LEVELS, "--tsv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, ReadFile(TRACE_PLOT_FIXTURES "/levels-root-nice0.tsv"));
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
      EXPECT_EQ(row[3], kNoField) << row[0];
      EXPECT_EQ(row[4], kStrictShare) << row[0];
    } else {
      total += std::stod(row[4]);
    }
  }
  if (c.levels[0].policy != SCHED_FIFO && c.levels[0].policy != SCHED_RR) {
    EXPECT_NEAR(total, 100.0, 0.05);
  }
  // Every table it prints is a model that trace-plot reads.
  std::istringstream in(tsv.out);
  Model model;
  ParseError error;
  EXPECT_TRUE(ParseModel(in, model, error))
      << error.line << ": " << error.message << "\n"
      << tsv.out;
  // The table for people says the same, and how the process runs.
  EXPECT_NE(run.out.find(PolicyName(c.levels[kLevels - 1].policy)),
            std::string::npos);
  EXPECT_NE(run.out.find("; prints "), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Scales, PriorityLevelsReadBack,
                         ::testing::ValuesIn(kScales), CaseName());

// A level the platform refuses shows as refused, with its reason, and takes
// no share: the others share the whole processor.
TEST(PriorityLevels, ARefusedLevelShowsAsRefused) {
  RunOptions refuse;
  refuse.environment = {"PRIORITY_TRACE_FAKE=priority-refused=2"};
  const RunResult tsv = RunProgram({PRIORITY_LEVELS_FAKE, "--tsv"}, refuse);
  ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
  const auto rows = TsvRows(tsv.out);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"BELOW_NORMAL", "refused", "-",
                                               "-", "-"}));
  double total = 0;
  for (int rank = 0; rank < kLevels; ++rank) {
    if (rank != 2) total += std::stod(rows[rank + 1][4]);
  }
  EXPECT_NEAR(total, 100.0, 0.05) << tsv.out;
  std::istringstream in(tsv.out);
  Model model;
  ParseError error;
  EXPECT_TRUE(ParseModel(in, model, error)) << error.message;
  const RunResult table = RunProgram({PRIORITY_LEVELS_FAKE}, refuse);
  EXPECT_NE(table.out.find("BELOW_NORMAL   refused: Operation not permitted\n"),
            std::string::npos)
      << table.out;
}

// A level whose thread could not be made names the system's reason; the
// rows are printed all the same, and the run is a failure.
TEST(PriorityLevels, ALevelWithoutAThreadFailsTheRun) {
  RunOptions fail;
  fail.environment = {"PRIORITY_TRACE_FAKE=create-fails=2"};
  const RunResult table = RunProgram({PRIORITY_LEVELS_FAKE}, fail);
  EXPECT_EQ(table.exitCode, 1);
  EXPECT_NE(table.out.find("\nBELOW_NORMAL   refused: no thread: Resource "
                           "temporarily unavailable\nNORMAL "),
            std::string::npos)
      << table.out;
  EXPECT_EQ(table.err,
            "priority-levels: 1 of 7 levels got no thread: Resource "
            "temporarily unavailable\n");
  const RunResult tsv = RunProgram({PRIORITY_LEVELS_FAKE, "--tsv"}, fail);
  EXPECT_EQ(tsv.exitCode, 1);
  const auto rows = TsvRows(tsv.out);
  ASSERT_EQ(rows.size(), 8u) << tsv.out;
  EXPECT_EQ(rows[3], (std::vector<std::string>{"BELOW_NORMAL", "refused", "-",
                                               "-", "-"}));
  EXPECT_EQ(tsv.err, table.err);
}

// An account allowed no thread beyond its main one: every level says why.
TEST(PriorityLevels, AnAccountWithoutThreadsFailsTheRun) {
  if (!RunningAsRoot()) GTEST_SKIP() << "the account is made as root";
  const RunResult run =
      // An account of its own: other tests' runs as nobody would count
      // towards the limit.
      RunProgram(AsOrdinaryAccount({"prlimit", "--nproc=1", PRIORITY_LEVELS},
                                   AccountOfItsOwn()),
                 WithoutLeakCheck());
  EXPECT_EQ(run.exitCode, 1);
  const std::array<int, kLevels> byRank = OracleWorkersByRank();
  for (int rank = 0; rank < kLevels; ++rank) {
    std::string row = OracleShortName(byRank[rank]);
    row.resize(15, ' ');
    EXPECT_NE(run.out.find("\n" + row +
                           "refused: no thread: Resource temporarily "
                           "unavailable\n"),
              std::string::npos)
        << run.out;
  }
  EXPECT_EQ(run.err,
            "priority-levels: 7 of 7 levels got no thread: Resource "
            "temporarily unavailable\n");
}

// The first line: how the process runs, and whether and why it may go
// further, for the kinds of process at either side of each limit.
struct FirstLineCase {
  const char* name;
  std::vector<std::string> asRoot;  // after a limit of 0 on nice and rtprio
  std::vector<std::string> prefix;
  bool ordinaryAccount;
  const char* fileCapabilities;  // given to a copy of the program, or null
  const char* line;
};

void PrintTo(const FirstLineCase& c, std::ostream* os) { *os << c.name; }

class PriorityLevelsFirstLine : public ::testing::TestWithParam<FirstLineCase> {
};

TEST_P(PriorityLevelsFirstLine, SaysHowFarTheProcessMayGo) {
  const FirstLineCase& c = GetParam();
  if (!RunningAsRoot()) GTEST_SKIP() << "the kinds of process are made as root";
  std::string program = PRIORITY_LEVELS;
  if (c.fileCapabilities != nullptr) {
    program = CapableCopy(PRIORITY_LEVELS, c.fileCapabilities);
    if (program.empty()) {
      GTEST_SKIP() << "setcap (Debian: libcap2-bin) cannot give "
                   << c.fileCapabilities << " here";
    }
  }
  std::vector<std::string> asRoot = {"prlimit", "--nice=0", "--rtprio=0"};
  asRoot.insert(asRoot.end(), c.asRoot.begin(), c.asRoot.end());
  const RunResult run =
      RunProgram(Command(c.prefix, c.ordinaryAccount, program.c_str(), asRoot));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.line);
  // What it says it may do, the layer did: no level was refused.
  EXPECT_EQ(run.out.find(kRefusedPolicy), std::string::npos) << run.out;
}

const std::vector<std::string> kWithoutSysNice = {
    "setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, PriorityLevelsFirstLine,
    ::testing::Values(
        FirstLineCase{"RootAtNice0", {}, {}, false, nullptr,
                      "SCHED_OTHER at nice 0; may raise its priority to nice -20 (CAP_SYS_NICE, as root); "
                      "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; prints NORMAL_PRIORITY_CLASS"},
        FirstLineCase{"RootAtNiceMinus20", {"nice", "-n", "-20"}, {}, false, nullptr,
                      "SCHED_OTHER at nice -20; already at the most urgent nice; "
                      "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; prints HIGH_PRIORITY_CLASS"},
        FirstLineCase{"RootFifoAt99", {"chrt", "--fifo", "99"}, {}, false, nullptr,
                      "SCHED_FIFO at priority 99; already at the most urgent priority; "
                      "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; prints REALTIME_PRIORITY_CLASS"},
        FirstLineCase{"RootFifoAt10", {"chrt", "--fifo", "10"}, {}, false, nullptr,
                      "SCHED_FIFO at priority 10; may raise its priority to priority 99 (CAP_SYS_NICE, as root); "
                      "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; prints REALTIME_PRIORITY_CLASS"},
        // Idle at the nice it may reach: it may leave.
        FirstLineCase{"RootIdleAtNiceMinus20", {"nice", "-n", "-20", "chrt", "--idle", "0"}, {}, false, nullptr,
                      "SCHED_IDLE at nice -20; may leave SCHED_IDLE (CAP_SYS_NICE, as root); "
                      "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; prints IDLE_PRIORITY_CLASS"},
        FirstLineCase{"NobodyIdle", {"chrt", "--idle", "0"}, {}, true, nullptr,
                      "SCHED_IDLE at nice 0; may not leave SCHED_IDLE (no CAP_SYS_NICE, RLIMIT_NICE 0); "
                      "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; prints IDLE_PRIORITY_CLASS"},
        // At the limit's own value: nothing further.
        FirstLineCase{"NobodyAtNice0", {}, {}, true, nullptr,
                      "SCHED_OTHER at nice 0; may not raise its priority (no CAP_SYS_NICE, RLIMIT_NICE 0); "
                      "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; prints NORMAL_PRIORITY_CLASS"},
        FirstLineCase{"NobodyFifoAt20", {"chrt", "--fifo", "20"}, {}, true, nullptr,
                      "SCHED_FIFO at priority 20; may not raise its priority (no CAP_SYS_NICE, RLIMIT_RTPRIO 0); "
                      "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; prints REALTIME_PRIORITY_CLASS"},
        // Root without the capability is as anyone: its bit is what counts.
        FirstLineCase{"RootWithoutCapSysNice", kWithoutSysNice, {}, false, nullptr,
                      "SCHED_OTHER at nice 0; may not raise its priority (no CAP_SYS_NICE, RLIMIT_NICE 0); "
                      "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; prints NORMAL_PRIORITY_CLASS"},
        // Permitted but not effective: the kernel refuses every raise.
        FirstLineCase{"NobodyPermittedCapSysNice", {}, {}, true, "cap_sys_nice+p",
                      "SCHED_OTHER at nice 0; may not raise its priority (no CAP_SYS_NICE, RLIMIT_NICE 0); "
                      "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; prints NORMAL_PRIORITY_CLASS"},
        FirstLineCase{"NobodyWithCapSysNice", {}, {}, true, "cap_sys_nice+ep",
                      "SCHED_OTHER at nice 0; may raise its priority to nice -20 (CAP_SYS_NICE); "
                      "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; prints NORMAL_PRIORITY_CLASS"}),
    CaseName());
// clang-format on

// Out of memory at any allocation is one line and a failure, never an abort.
TEST(PriorityLevels, OutOfMemoryIsOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's runtime keeps operator new to itself";
#endif
  int failed = 0;
  for (int after = 0; after < 1000; ++after) {
    RunOptions failing;
    failing.environment = {"LD_PRELOAD=" FAILING_NEW,
                           "FAILING_NEW_AFTER=" + std::to_string(after)};
    const RunResult run = RunProgram({PRIORITY_LEVELS, "--tsv"}, failing);
    if (run.exitCode == 0) break;
    ++failed;
    ASSERT_EQ(run.exitCode, 1) << "failing from allocation " << after;
    ASSERT_EQ(run.err, "priority-levels: out of memory\n") << after;
  }
  EXPECT_GT(failed, 0);
  EXPECT_LT(failed, 1000) << "it never ran to the end";
}

TEST(PriorityLevels, UsageAndUnknownOptions) {
  const RunResult help = RunProgram({PRIORITY_LEVELS, "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("usage: priority-levels [--tsv]\n", 0), 0u);
  const RunResult bad = RunProgram({PRIORITY_LEVELS, "-x"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.err.rfind("priority-levels: unknown option -x\n", 0), 0u);
  // An option from outside reaches the terminal escaped.
  const RunResult hostile = RunProgram({PRIORITY_LEVELS, "-\x1b]0;x\a\xff"});
  EXPECT_EQ(hostile.exitCode, 2);
  EXPECT_EQ(hostile.err.rfind(
                "priority-levels: unknown option -\\x1b]0;x\\x07\\xff\n", 0),
            0u)
      << hostile.err;
  // Usage or table that cannot be written: a failure, and why.
  RunOptions full;
  full.stdoutPath = "/dev/full";
  for (const char* option : {"--help", "--tsv"}) {
    const RunResult lost = RunProgram({PRIORITY_LEVELS, option}, full);
    EXPECT_EQ(lost.exitCode, 1) << option;
    EXPECT_EQ(lost.err,
              "priority-levels: write error: No space left on device\n")
        << option;
  }
}

}  // namespace
