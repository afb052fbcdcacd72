// SPDX-License-Identifier: MIT
// trace-plot --stats: each level of each report in the order given, and
// figures of a real run that agree with its tallies.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "folder.h"
#include "levels_oracle.h"
#include "quiet_processor.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

TEST(TracePlotStats, GivesEachLevelOfEachReportInTheOrderGiven) {
  RunOptions options;
  options.stdinPath = Fixture("good-empty-log.txt");
  const std::string few = Fixture("good-few-entries.txt");
  const RunResult run = RunProgram({TRACE_PLOT, "--stats", few, "-"}, options);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string header =
      "report\tlevel\tentries\tshare\tturns\tmean_turn\tlongest_turn\t"
      "longest_wait\tfirst_entry\tlast_entry\n";
  std::string empty;
  for (int worker : OracleWorkersByRank()) {
    empty += "-\t" + OracleShortName(worker) + "\t0\t0.0\t0\t0.0\t0\t0\t-\t-\n";
  }
  EXPECT_EQ(run.out, header +                                              //
                         few + "\tIDLE\t1\t8.3\t1\t1.0\t1\t0\t11\t11\n" +  //
                         few + "\tLOWEST\t1\t8.3\t1\t1.0\t1\t0\t9\t9\n" + few +
                         "\tBELOW_NORMAL\t1\t8.3\t1\t1.0\t1\t0\t8\t8\n" + few +
                         "\tNORMAL\t1\t8.3\t1\t1.0\t1\t0\t5\t5\n" + few +
                         "\tABOVE_NORMAL\t1\t8.3\t1\t1.0\t1\t0\t4\t4\n" + few +
                         "\tHIGHEST\t2\t16.7\t2\t1.0\t1\t4\t2\t7\n" + few +
                         "\tTIME_CRITICAL\t5\t41.7\t4\t1.2\t2\t3\t0\t10\n" +
                         empty);
}

// A report the program really wrote: the figures agree with its tallies.
TEST(TracePlotFigures, OfARealRun) {
  Folder folder;
  const std::string one = folder / "one.txt";
  RunOptions toOne;
  toOne.stdoutPath = one;
  // Its tallies rise strictly only on a processor of its own.
  RunResult run;
  const std::string notAlone =
      MeasureAlone(1, [&](const std::vector<int>& cpus) {
        run = RunProgram(
            {"taskset", "-c", std::to_string(cpus[0]), PRIORITY_TRACE_PROGRAM},
            toOne);
      });
  ASSERT_EQ(run.exitCode, 0);
  const RunResult stats = RunProgram({TRACE_PLOT, "--stats", one});
  ASSERT_EQ(stats.exitCode, 0) << stats.err;
  std::istringstream rows(stats.out);
  std::string row;
  std::getline(rows, row);  // the header
  long total = 0;
  int levels = 0;
  while (std::getline(rows, row)) {
    std::istringstream fields(row);
    std::string name, level;
    long entries, turns, longestTurn;
    std::string share, mean;
    fields >> name >> level >> entries >> share >> turns >> mean >> longestTurn;
    EXPECT_EQ(name, one);
    EXPECT_LE(turns, entries) << level;
    EXPECT_LE(longestTurn, entries) << level;
    EXPECT_GE(longestTurn * turns, entries) << level;
    total += entries;
    ++levels;
  }
  EXPECT_EQ(levels, 7);
  EXPECT_EQ(total, 65535);

  if (!notAlone.empty()) GTEST_SKIP() << notAlone;
  const RunResult summary = RunProgram({TRACE_PLOT, "--summary", one, one});
  ASSERT_EQ(summary.exitCode, 0) << summary.err;
  EXPECT_EQ(summary.out.rfind("2 reports; tallies rose strictly", 0), 0u)
      << summary.out;
}

}  // namespace
