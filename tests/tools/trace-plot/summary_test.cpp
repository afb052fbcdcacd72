// SPDX-License-Identifier: MIT
// trace-plot --summary: the spread of many reports' tallies, beside the
// model of priority-levels as a table, a table for programs or a figure; a
// bad model is refused as a bad report is.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "case_name.h"
#include "folder.h"
#include "read_file.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

// Tests here start the built trace-plot as a child process on fixture files and compare exit
// status, standard output and standard error with literal text, so a changed word or column width
// fails. The refusal cases change a good model table, write it to a temporary folder and expect
// one line on standard error and nothing on standard output. In this first case a report named
// twice counts as two: IDLE's tallies are 1, 0 and 1, so its minimum is 0 and its median 1. No
// report rises strictly, because levels tie in both fixtures.
TEST(TracePlotSummary, CountsTheReportsWhoseTalliesRoseAndRangesEachLevel) {
  const RunResult run = RunProgram(
      {TRACE_PLOT, "--summary", Fixture("good-few-entries.txt"),
       Fixture("good-empty-log.txt"), Fixture("good-few-entries.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "3 reports; tallies rose strictly with the level in 0; every level "
            "ran in 2\n"
            "level          min  median  max\n"
            "IDLE             0       1    1\n"
            "LOWEST           0       1    1\n"
            "BELOW_NORMAL     0       1    1\n"
            "NORMAL           0       1    1\n"
            "ABOVE_NORMAL     0       1    1\n"
            "HIGHEST          0       2    2\n"
            "TIME_CRITICAL    0       5    5\n");
}

TEST(TracePlotSummary, BesideTheModelOfPriorityLevels) {
  const RunResult run = RunProgram({TRACE_PLOT, "--summary", "--model",
                                    Fixture("levels-root-nice0.tsv"),
                                    Fixture("good-few-entries.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "1 reports; tallies rose strictly with the level in 0; every level "
            "ran in 1\n"
            "level          min  median  max  predicted  deviation\n"
            "IDLE             1       1    1         20     -94.9%\n"
            "LOWEST           1       1    1       2746    -100.0%\n"
            "BELOW_NORMAL     1       1    1       4253    -100.0%\n"
            "NORMAL           1       1    1       6645    -100.0%\n"
            "ABOVE_NORMAL     1       1    1      10296    -100.0%\n"
            "HIGHEST          2       2    2      16233    -100.0%\n"
            "TIME_CRITICAL    5       5    5      25349    -100.0%\n");
}

// On two processors a perfect balancer would put HIGHEST, ABOVE_NORMAL and
// NORMAL (weights 2501, 1586, 1024: 5111) on one and the rest (4987) on the
// other: TIME_CRITICAL gets 3906 / 4987 of half the log, NORMAL 1024 / 5111.
TEST(TracePlotSummary, BesideABalancedIdealOnMoreProcessors) {
  // Half the log is 32767.5 entries, so TIME_CRITICAL is due 32767.5 * 3906 / 4987 = 25664.7,
  // shown as 25665, and NORMAL 32767.5 * 1024 / 5111 = 6565.0.
  const RunResult run = RunProgram(
      {TRACE_PLOT, "--summary", "--model", Fixture("levels-root-nice0.tsv"),
       "--processors", "2", Fixture("good-few-entries.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\npredicted: what a perfect balancer would give "
                         "on 2 processors, the weights spread as evenly as "
                         "whole threads allow\n"),
            std::string::npos)
      << run.out;
  // The line break at the front ties the match to the start of a row; without it NORMAL could also
  // match the end of ABOVE_NORMAL.
  EXPECT_NE(run.out.find("\nNORMAL           1       1    1       6565    "
                         "-100.0%\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nTIME_CRITICAL    5       5    5      25665    "
                         "-100.0%\n"),
            std::string::npos)
      << run.out;
  // The table for programs keeps its columns.
  const RunResult tsv =
      RunProgram({TRACE_PLOT, "--summary", "--tsv", "--model",
                  Fixture("levels-root-nice0.tsv"), "--processors", "9",
                  Fixture("good-few-entries.txt")});
  ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
  // With nine processors for seven threads each thread has one to itself, so the weights no longer
  // matter and each level is due 65535 / 7 = 9362.1. A median of 5 is 0.053 per cent of that,
  // hence -99.9 here and not -100.0.
  EXPECT_NE(tsv.out.find("\nTIME_CRITICAL\t1\t0\t1\t5\t5\t5\t5\t5\t9362.1\t"
                         "-99.9\n"),
            std::string::npos)
      << tsv.out;
}

// The same figures for programs: a row per level, the prediction of the
// model alone (its share of the log) and the median's deviation from it.
TEST(TracePlotSummary, AsATableForPrograms) {
  // Of the sorted tallies 0, 1, 1 the lower quartile is expected as 0, a tally that occurs, and
  // not as an interpolated 0.5. The predictions keep one decimal here: 10295.5 for ABOVE_NORMAL,
  // where the table for people shows 10296.
  const RunResult run = RunProgram(
      {TRACE_PLOT, "--summary", "--tsv", "--model",
       Fixture("levels-root-nice0.tsv"), Fixture("good-few-entries.txt"),
       Fixture("good-empty-log.txt"), Fixture("good-few-entries.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Three reports, none rising strictly, two in which all levels ran. These figures describe the
  // whole set of reports, so they repeat unchanged on each row.
  const std::string counts = "\t3\t0\t2\t";
  EXPECT_EQ(run.out,
            "level\treports\trose_strictly\tevery_level_ran\tmin\t"
            "lower_quartile\tmedian\tupper_quartile\tmax\tpredicted\t"
            "deviation\n"
            "IDLE" +
                counts +
                "0\t0\t1\t1\t1\t19.7\t-94.9\n"
                "LOWEST" +
                counts +
                "0\t0\t1\t1\t1\t2745.9\t-100.0\n"
                "BELOW_NORMAL" +
                counts +
                "0\t0\t1\t1\t1\t4253.2\t-100.0\n"
                "NORMAL" +
                counts +
                "0\t0\t1\t1\t1\t6645.2\t-100.0\n"
                "ABOVE_NORMAL" +
                counts +
                "0\t0\t1\t1\t1\t10295.5\t-100.0\n"
                "HIGHEST" +
                counts +
                "0\t0\t2\t2\t2\t16233.0\t-100.0\n"
                "TIME_CRITICAL" +
                counts + "0\t0\t5\t5\t5\t25348.9\t-100.0\n");
  const RunResult bare = RunProgram(
      {TRACE_PLOT, "--summary", "--tsv", Fixture("good-few-entries.txt")});
  ASSERT_EQ(bare.exitCode, 0) << bare.err;
  // Without a model the last two columns stay and hold "-", so a program can count on eleven
  // fields per row either way.
  EXPECT_NE(bare.out.find("\nIDLE\t1\t0\t1\t1\t1\t1\t1\t1\t-\t-\n"),
            std::string::npos)
      << bare.out;
}

// -o draws the summary as one figure, checked before it is written.
TEST(TracePlotSummary, DrawsOneFigureOfTheSpread) {
  Folder folder;
  const RunResult run = RunProgram(
      {TRACE_PLOT, "--summary", "--model", Fixture("levels-root-nice0.tsv"),
       "-o", folder / "spread.svg", Fixture("good-few-entries.txt"),
       Fixture("good-empty-log.txt"), Fixture("good-few-entries.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // With -o the figure goes to the file alone; a table on standard output as well would fail here.
  EXPECT_EQ(run.out, "");
  ExpectWellFormedSvg(folder / "spread.svg");
  const std::string svg = ReadFile(folder / "spread.svg");
  EXPECT_NE(svg.find("3 reports; tallies rose strictly with the level in 0 "
                     "of 3; every level ran in 2"),
            std::string::npos);
  // The three escaped bytes are the UTF-8 minus sign, U+2212. The literal is split after them
  // because a hex escape takes in all the hex digits that follow, and would swallow the 100.
  EXPECT_NE(svg.find("median 5, model 25349 (\xe2\x88\x92"
                     "100.0%)"),
            std::string::npos);

  // A bad report leaves an earlier figure as it was.
  const RunResult bad = RunProgram(
      {TRACE_PLOT, "--summary", "-o", folder / "spread.svg",
       Fixture("good-few-entries.txt"), Fixture("bad-tally-disagrees.txt")});
  EXPECT_EQ(bad.exitCode, 1);
  // The comparison is with the bytes read before the failed run, so a target that was truncated or
  // partly rewritten fails too.
  EXPECT_EQ(ReadFile(folder / "spread.svg"), svg);
}

// priority-levels' own table, as it prints it here, is a model.
TEST(TracePlotSummary, ReadsTheModelPriorityLevelsPrints) {
  // The slash of the folder binds tighter than the plus, so "--model=" is put before a complete
  // path. This also covers the spelling of the option with an equals sign. Only the two added
  // column headings are checked, since the figures depend on the table printed on this machine.
  Folder folder;
  RunOptions toFile;
  toFile.stdoutPath = folder / "levels.tsv";
  ASSERT_EQ(RunProgram({PRIORITY_LEVELS, "--tsv"}, toFile).exitCode, 0);
  const RunResult run =
      RunProgram({TRACE_PLOT, "--summary", "--model=" + folder / "levels.tsv",
                  Fixture("good-few-entries.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  predicted  deviation\n"), std::string::npos);
}

// One broken model table and the refusal it must cause. The message begins with the line number,
// and the test puts the program's name and the file's path before it.
struct ModelRefusal {
  const char* name;
  std::string text;
  const char* message;  // after "FILE:"
};

// GoogleTest finds this overload by the argument's type and prints the case by name; otherwise it
// would dump the object's bytes, pointers included.
void PrintTo(const ModelRefusal& c, std::ostream* os) { *os << c.name; }

class BadModels : public ::testing::TestWithParam<ModelRefusal> {};

// The stream that writes the model is a temporary, so the file is flushed and closed before the
// program starts. The report given beside it is good, which leaves the model as the only cause of
// the failure. The expected path is built with its colon already in the file name part.
TEST_P(BadModels, AreRefusedWithTheirLineLikeABadReport) {
  Folder folder;
  { std::ofstream(folder / "model.tsv", std::ios::binary) << GetParam().text; }
  const RunResult run =
      RunProgram({TRACE_PLOT, "--summary", "--model", folder / "model.tsv",
                  Fixture("good-few-entries.txt")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "trace-plot: " + folder / "model.tsv:" + GetParam().message + "\n");
}

std::string GoodModel() { return ReadFile(Fixture("levels-root-nice0.tsv")); }

// Changes the first occurrence only. The text must contain what is to be replaced: otherwise find
// gives npos and replace throws std::out_of_range, so a changed fixture shows itself instead of
// passing as an unbroken model.
std::string ReplaceIn(std::string text, const std::string& from,
                      const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadModels,
    ::testing::Values(
        ModelRefusal{"Empty", "",
                     "1: expected the header of priority-levels --tsv, got "
                     "\"\""},
        ModelRefusal{
            "AReport", ReadFile(Fixture("good-few-entries.txt")),
            "1: expected the header of priority-levels --tsv, got "
            "\"thread[6] with priority THREAD_PRIORITY_TIME_CRITICAL\""},
        ModelRefusal{"LevelsOutOfOrder",
                     ReplaceIn(GoodModel(), "LOWEST\t", "NORMAL\t"),
                     "3: expected the row of LOWEST, got \"NORMAL\""},
        ModelRefusal{"UnknownPolicy",
                     ReplaceIn(GoodModel(), "SCHED_IDLE", "SCHED_\x1b[1m"),
                     "2: expected a policy or class, got \"SCHED_\\x1b[1m\""},
        ModelRefusal{"ShareWithAPercentSign",
                     ReplaceIn(GoodModel(), "\t4.19\n", "\t4.19%\n"),
                     "3: expected a share such as 12.34, \"-\" or \"strict\", "
                     "got \"4.19%\""},
        ModelRefusal{"AFieldShort", ReplaceIn(GoodModel(), "\t1024\t", "\t"),
                     "5: expected 5 fields, got 4"},
        ModelRefusal{"CutShort", GoodModel().substr(0, 60),
                     "3: expected a line break after \"LOW\""},
        ModelRefusal{"MoreAfterTheTable", GoodModel() + "x\n",
                     "9: expected the end after the row of TIME_CRITICAL"},
        // Shares priority-levels never prints: a whole processor each.
        ModelRefusal{"EveryShareAWholeProcessor",
                     [] {
                       std::string table = GoodModel();
                       for (const char* share :
                            {"\t0.03\n", "\t4.19\n", "\t6.49\n", "\t10.14\n",
                             "\t15.71\n", "\t24.77\n", "\t38.68\n"}) {
                         table = ReplaceIn(table, share, "\t100.00\n");
                       }
                       return table;
                     }(),
                     "8: expected the shares to add up to 100 per cent, got "
                     "700.00"}),
    CaseName());

}  // namespace
