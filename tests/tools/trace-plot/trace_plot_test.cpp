// SPDX-License-Identifier: MIT
// trace-plot as a user runs it: pictures of good reports, refusals of bad
// ones that leave no picture behind, and its usage.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "levels_oracle.h"
#include "line_ends.h"
#include "quiet_processor.h"
#include "read_file.h"
#include "report_oracle.h"
#include "subprocess.h"

namespace {

// The tests run trace-plot as a user would, through arguments, files, pipes and a terminal, and
// judge it by exit status, output and what is left in a temporary folder. Most inputs are
// fixtures; some reports come from a real run of the tracing program, and others are cut or joined
// here to hold a known fault. Parameterised suites pair a struct of inputs with the expected text,
// so a new case is usually one more entry. Outside the suites, a few helpers build scripts or
// watch a child process directly, where a plain run could not show the timing.
const std::string kFixtures = TRACE_PLOT_FIXTURES;

std::string Fixture(const std::string& name) { return kFixtures + "/" + name; }

// xmllint judges whether the file parses as XML, and the search for the root element with its
// namespace makes sure that it is SVG. The checks are EXPECTs, so a caller goes on after a failure
// here.
void ExpectWellFormedSvg(const std::string& path) {
  const RunResult lint = RunProgram({"xmllint", "--noout", path});
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  const std::string svg = ReadFile(path);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""),
            std::string::npos);
}

// The title text is searched for anywhere in the picture, so it has to be something that only a
// correct reading of the class would put there.
struct GoodFixture {
  const char* name;
  const char* title;  // what the panel's title must say of the class
};

void PrintTo(const GoodFixture& c, std::ostream* os) { *os << c.name; }

class GoodFixtures : public ::testing::TestWithParam<GoodFixture> {};

// Listing the folder afterwards proves that the picture is the only file made: a temporary file
// left beside it would add a name. Standard error must be empty too, so a warning on a good report
// fails.
TEST_P(GoodFixtures, AreDrawnAsWellFormedSvg) {
  Folder folder;
  const RunResult run = RunProgram(
      {TRACE_PLOT, Fixture(GetParam().name), "-o", folder / "out.svg"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.svg"});
  ExpectWellFormedSvg(folder / "out.svg");
  EXPECT_NE(ReadFile(folder / "out.svg").find(GetParam().title),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GoodFixtures,
    ::testing::Values(
        GoodFixture{"good-empty-log.txt", "NORMAL_PRIORITY_CLASS"},
        GoodFixture{"good-few-entries.txt", "NORMAL_PRIORITY_CLASS"},
        GoodFixture{"good-boost-message.txt", "HIGH_PRIORITY_CLASS"},
        GoodFixture{"good-no-class.txt", "no class"}));

// The report fails only at its tallies, after its listing has been read, so the target must not be
// truncated before the input is known to be good.
TEST(TracePlot, AFailedRunKeepsAnEarlierPicture) {
  Folder folder;
  { std::ofstream(folder / "out.svg") << "earlier"; }
  const RunResult run =
      RunProgram({TRACE_PLOT, Fixture("bad-tally-disagrees.txt"), "-o",
                  folder / "out.svg"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ReadFile(folder / "out.svg"), "earlier");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.svg"});
}

// One report comes from a run pinned to a single processor and one from a run free to use them
// all. How the entries are shared out differs from run to run, so the test checks the number of
// bands and the title but no tallies.
TEST(TracePlot, DrawsRealRunsSideBySide) {
  Folder folder;
  const std::string one = folder / "one.txt";
  const std::string all = folder / "all.txt";
  RunOptions toOne, toAll;
  toOne.stdoutPath = one;
  toAll.stdoutPath = all;
  // Every level has its band however the processor was shared.
  const std::string cpu = std::to_string(QuietestProcessors(1).at(0));
  ASSERT_EQ(RunProgram({"taskset", "-c", cpu, PRIORITY_TRACE_PROGRAM}, toOne)
                .exitCode,
            0);
  ASSERT_EQ(RunProgram({PRIORITY_TRACE_PROGRAM}, toAll).exitCode, 0);

  // The output file is named after both reports, and the panels are titled with the paths as given
  // on the command line.
  const RunResult run =
      RunProgram({TRACE_PLOT, one, all, "-o", folder / "runs.svg"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectWellFormedSvg(folder / "runs.svg");
  const std::string svg = ReadFile(folder / "runs.svg");
  // Two panels, one legend: seven bands in each panel.
  size_t polygons = 0;
  for (size_t at = svg.find("<polygon"); at != std::string::npos;
       at = svg.find("<polygon", at + 1)) {
    ++polygons;
  }
  // Seven levels in two panels make 14. The count also requires that the legend and the frame use
  // other elements than polygon.
  EXPECT_EQ(polygons, 14u);
  EXPECT_NE(svg.find(one + " — NORMAL_PRIORITY_CLASS — 65535 entries"),
            std::string::npos);
}

// Without any argument the report is read from standard input and the picture goes to standard
// output. Calling rfind with position 0 tests only the start of the text, so nothing may come
// before the XML declaration.
TEST(TracePlot, ReadsStandardInputAndWritesStandardOutput) {
  RunOptions options;
  options.stdinPath = Fixture("good-few-entries.txt");
  const RunResult run = RunProgram({TRACE_PLOT}, options);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("<?xml", 0), 0u);
  EXPECT_NE(run.out.find("standard input"), std::string::npos);
}

// The fixture holds 12 entries, of which TIME_CRITICAL has those at 0, 1, 3, 6 and 10. That makes
// 5 / 12 = 41.7 per cent, four turns with a mean of 1.25 printed as 1.2, a longest turn of 2 and a
// longest wait of 3, the entries 7 to 9.
TEST(TracePlotStats, GivesEachLevelOfEachReportInTheOrderGiven) {
  RunOptions options;
  options.stdinPath = Fixture("good-empty-log.txt");
  const std::string few = Fixture("good-few-entries.txt");
  // The lone "-" puts standard input second among the reports, and the report column repeats it as
  // "-", whereas the picture spells out "standard input".
  const RunResult run = RunProgram({TRACE_PLOT, "--stats", few, "-"}, options);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string header =
      "report\tlevel\tentries\tshare\tturns\tmean_turn\tlongest_turn\t"
      "longest_wait\tfirst_entry\tlast_entry\n";
  std::string empty;
  // For an empty log the shares and means must come out as 0.0 although there is nothing to divide
  // by. First and last entry are "-", since 0 would be a real position in a log.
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

// The middle report has an empty log and pulls the minimum of each level down to 0, yet it is
// counted among the three. It is also the one missing from the two in which all levels ran.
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

// HIGHEST shows the arithmetic: a share of 24.77 per cent of 65535 is 16233.0, and a median of 2
// against it is -99.99 per cent, which rounds to -100.0%. With one report, minimum, median and
// maximum are the same number.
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
  // The two groups of weights differ by 124, so the processors are not filled alike. NORMAL falls
  // from 6645 on one processor to 6565 here, and TIME_CRITICAL rises from 25349 to 25665.
  const RunResult run = RunProgram(
      {TRACE_PLOT, "--summary", "--model", Fixture("levels-root-nice0.tsv"),
       "--processors", "2", Fixture("good-few-entries.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The explanation must be a line of its own, with a break on either side, and must name the
  // number of processors that was asked for.
  EXPECT_NE(run.out.find("\npredicted: what a perfect balancer would give "
                         "on 2 processors, the weights spread as evenly as "
                         "whole threads allow\n"),
            std::string::npos)
      << run.out;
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
  // A thread cannot use more than one processor at a time, so beyond seven processors the extra
  // ones change nothing: each level is due a seventh of the log, 9362.1 entries.
  EXPECT_NE(tsv.out.find("\nTIME_CRITICAL\t1\t0\t1\t5\t5\t5\t5\t5\t9362.1\t"
                         "-99.9\n"),
            std::string::npos)
      << tsv.out;
}

// The same figures for programs: a row per level, the prediction of the
// model alone (its share of the log) and the median's deviation from it.
TEST(TracePlotSummary, AsATableForPrograms) {
  // The reports come in the order few, empty, few, so the expected quartiles also depend on the
  // tallies being sorted: in the order given, the middle one of 1, 0, 1 would be 0 and not 1.
  const RunResult run = RunProgram(
      {TRACE_PLOT, "--summary", "--tsv", "--model",
       Fixture("levels-root-nice0.tsv"), Fixture("good-few-entries.txt"),
       Fixture("good-empty-log.txt"), Fixture("good-few-entries.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Held once because the three counts belong to the set of reports and not to a level; the tabs
  // at both ends let it stand between the level's name and its minimum.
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
  // One report makes all five figures of the spread equal, and "-" stands where a model would have
  // given numbers.
  EXPECT_NE(bare.out.find("\nIDLE\t1\t0\t1\t1\t1\t1\t1\t1\t-\t-\n"),
            std::string::npos)
      << bare.out;
}

// -o draws the summary as one figure, checked before it is written.
TEST(TracePlotSummary, DrawsOneFigureOfTheSpread) {
  // The summary line in the figure says "in 0 of 3", unlike the printed table, which says only "in
  // 0", so the two texts have to be changed separately.
  Folder folder;
  const RunResult run = RunProgram(
      {TRACE_PLOT, "--summary", "--model", Fixture("levels-root-nice0.tsv"),
       "-o", folder / "spread.svg", Fixture("good-few-entries.txt"),
       Fixture("good-empty-log.txt"), Fixture("good-few-entries.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  ExpectWellFormedSvg(folder / "spread.svg");
  const std::string svg = ReadFile(folder / "spread.svg");
  EXPECT_NE(svg.find("3 reports; tallies rose strictly with the level in 0 "
                     "of 3; every level ran in 2"),
            std::string::npos);
  // Ending the literal after the minus sign's bytes keeps the digits of 100.0 out of the last hex
  // escape. The model's figure is rounded to a whole number here, as in the table for people.
  EXPECT_NE(svg.find("median 5, model 25349 (\xe2\x88\x92"
                     "100.0%)"),
            std::string::npos);

  // A bad report leaves an earlier figure as it was.
  const RunResult bad = RunProgram(
      {TRACE_PLOT, "--summary", "-o", folder / "spread.svg",
       Fixture("good-few-entries.txt"), Fixture("bad-tally-disagrees.txt")});
  EXPECT_EQ(bad.exitCode, 1);
  // The first report of the failed run is good, so this also shows that nothing is written to the
  // target while later reports are still to be read.
  EXPECT_EQ(ReadFile(folder / "spread.svg"), svg);
}

// A stream that sends a bad line and then nothing more: the refusal comes
// as soon as the line is there, not when the stream ends.
struct SilentStream {
  const char* name;
  std::string sent;     // then the stream stays open and silent
  const char* refusal;  // the start of what standard error says
};

void PrintTo(const SilentStream& c, std::ostream* os) { *os << c.name; }

class SilentStreams : public ::testing::TestWithParam<SilentStream> {};

// The process has taken every byte written to the pipe and sleeps in a read
// of it: it waits for more.
bool WaitsOnAnEmptyPipe(pid_t pid, int writeEnd) {
  int unread = -1;
  if (ioctl(writeEnd, FIONREAD, &unread) != 0 || unread != 0) return false;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The process name in /proc/PID/stat stands in parentheses and may itself contain spaces or
  // parentheses, so the state letter is looked for after the last closing one. S means an
  // interruptible sleep.
  const std::size_t name = stat.rfind(')');
  if (name == std::string::npos || stat.compare(name, 3, ") S") != 0) {
    return false;
  }
  // pipe_read, anon_pipe_read or, on older kernels, pipe_wait.
  return ReadFile("/proc/" + std::to_string(pid) + "/wchan").find("pipe") !=
         std::string::npos;
}

// Watches the child's state instead of setting a time limit, so a slow machine cannot turn a
// correct refusal into a failure. The three modes are run in turn because each has its own way
// from reading to output.
TEST_P(SilentStreams, AreRefusedOnceTheBadLineArrives) {
  for (const char* mode : {"--summary", "--stats", "-o"}) {
    SCOPED_TRACE(mode);
    Folder folder;
    // The first pipe feeds the child's standard input, the second collects its standard error. In
    // each, index 0 is the end to read and index 1 the end to write.
    int in[2], err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(err), 0);
    const std::string out = folder / "out.svg";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(in[1]);
      close(err[0]);
      if (std::string(mode) == "-o") {
        // The null that ends the list needs its cast, since execl takes a variable number of
        // arguments and must be handed a pointer.
        execl(TRACE_PLOT, TRACE_PLOT, "-o", out.c_str(), "-", (char*)nullptr);
      } else {
        execl(TRACE_PLOT, TRACE_PLOT, mode, "-", (char*)nullptr);
      }
      // Reached only if execl failed. _exit leaves without running the exit handlers or flushing
      // the buffers copied from the test process, and 127 differs from the 1 that is expected
      // below.
      _exit(127);
    }
    close(in[0]);
    // The parent must give up its copy of the write end, or the loop that reads standard error
    // would never see the end of the stream.
    close(err[1]);
    const std::string& sent = GetParam().sent;
    // The texts sent are a few short lines, which fit into the pipe's buffer, so the write does
    // not have to wait for the child to read.
    ASSERT_EQ(write(in[1], sent.data(), sent.size()),
              static_cast<ssize_t>(sent.size()));
    // The stream stays open: the run either ends on the bad line, or sits in
    // a read of the pipe after taking all of it, waiting for more.
    int status = 0;
    pid_t ended = 0;
    bool waitsForMore = false;
    // With WNOHANG waitpid returns 0 while the child runs and its id once it has ended. The loop
    // stops at whichever comes first: the end of the child or the proof that it waits for more.
    while ((ended = waitpid(child, &status, WNOHANG)) == 0) {
      waitsForMore = WaitsOnAnEmptyPipe(child, in[1]);
      if (waitsForMore) break;
      sched_yield();
    }
    // Here the child is still alive and waiting, so it is killed and then reaped; otherwise it
    // would outlive the test and hold the write end of standard error open.
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    close(in[1]);
    std::string told;
    char buffer[512];
    for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;) {
      told.append(buffer, static_cast<std::size_t>(got));
    }
    close(err[0]);
    // Asserted only after the child is reaped and the descriptors are closed, because a failed
    // ASSERT leaves the function at once.
    ASSERT_FALSE(waitsForMore) << "still reading a stream that had a bad line";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(told.rfind(GetParam().refusal, 0), 0u) << told;
    EXPECT_TRUE(folder.Names().empty()) << "an output of a bad report";
  }
}

// The oracle's line comes without its line break, which is why the case with CR LF below calls the
// oracle directly for its last line.
std::string ListingLine(int worker) { return OracleListingLine(worker) + "\n"; }

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentStreams,
    ::testing::Values(
        SilentStream{"JunkFirst", "junk\n",
                     "trace-plot: standard input:1: expected"},
        SilentStream{"JunkAfterTheListingBegan",
                     ListingLine(6) + ListingLine(6) + ListingLine(2) +
                         ListingLine(6) + "junk\n",
                     "trace-plot: standard input:5: expected"},
        SilentStream{
            "AListingLineOfAnotherEnd",
            ListingLine(3) + ListingLine(3) + OracleListingLine(3) + "\r\n",
            "trace-plot: standard input:3: line ends with CR LF"}),
    CaseName());

// Reading that takes more than two seconds: the first report comes through
// a FIFO whose writer waits 2.5 s, then two more follow at once.
std::string SlowReading(const Folder& folder, const std::string& redirect) {
  const std::string good = Fixture("good-few-entries.txt");
  const std::string script = folder / "slow.sh";
  // The old FIFO is removed first because a test may run the script twice in one folder, and
  // mkfifo fails on a name that exists. Status 9 sets a failed preparation apart from a failure of
  // trace-plot.
  std::ofstream(script) << "cd '" << folder.path()
                        << "' && rm -f slow && mkfifo slow || exit 9\n"
                        << "{ sleep 2.5; cat '" << good << "' > slow; } &\n"
                        << "'" << TRACE_PLOT << "' --summary slow '" << good
                        << "' '" << good << "' " << redirect << "\n";
  return script;
}

// Runs the slow reading twice, with standard error captured by the test and then sent to a file.
// In neither case is it a terminal, so no trace of the progress line may appear, although the wait
// is long enough to show it on one.
TEST(TracePlotProgress, NothingOfItInAPipe) {
  Folder folder;
  const RunResult run = RunProgram({"sh", SlowReading(folder, "")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("3 reports;", 0), 0u) << run.out;
  const RunResult toFile =
      RunProgram({"sh", SlowReading(folder, "2>" + folder / "err")});
  ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
  EXPECT_EQ(ReadFile(folder / "err"), "");
}

// On a terminal (script(1) gives the program one) the line shows, is
// rewritten in place and is cleared before the table is printed.
TEST(TracePlotProgress, ShownOnATerminalAndClearedAtTheEnd) {
  if (RunProgram({"sh", "-c", "command -v script"}).exitCode != 0) {
    GTEST_SKIP() << "needs script (Debian: bsdutils)";
  }
  Folder folder;
  // The options make script quiet, return the command's own status, flush its output at once and
  // run one command; /dev/null takes the recording. Standard error and standard output both reach
  // the same terminal, so run.out holds them in the order they were written.
  const RunResult run = RunProgram(
      {"script", "-qefc", "sh " + SlowReading(folder, ""), "/dev/null"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Each showing returns to the line's start and clears it first.
  const std::string shown = "\r\033[Kreports 1 of 3";
  const std::size_t at = run.out.find(shown);
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string cleared = "\r\033[K";
  // The 10 is the length of "3 reports;". Right after the first progress text must come the
  // clearing and then the table, so no second progress line may show for the two reports that
  // follow at once.
  EXPECT_EQ(run.out.substr(at + shown.size(), cleared.size() + 10),
            cleared + "3 reports;")
      << run.out;
}

// priority-levels' own table, as it prints it here, is a model.
TEST(TracePlotSummary, ReadsTheModelPriorityLevelsPrints) {
  // The table is written to a file by one program and read back by the other, so a change to the
  // format of either one alone fails here. The exit status of priority-levels is asserted first,
  // since its output would otherwise be a broken model.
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

// The text is a std::string because several cases compute it from a fixture, while the message is
// fixed. It starts with the line number and leaves out the final line break, which the test adds.
struct ModelRefusal {
  const char* name;
  std::string text;
  const char* message;  // after "FILE:"
};

// Prints a case by its name in GoogleTest's messages, in place of raw bytes in which the pointers
// change from run to run.
void PrintTo(const ModelRefusal& c, std::ostream* os) { *os << c.name; }

class BadModels : public ::testing::TestWithParam<ModelRefusal> {};

// Comparing the whole of standard error allows one message and nothing after it. Binary mode keeps
// the bytes of the model exactly as the case gives them, including line breaks and control bytes.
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

// Read anew on each call, so each case starts from the unchanged table.
std::string GoodModel() { return ReadFile(Fixture("levels-root-nice0.tsv")); }

// The text is taken by value, so the caller's copy stays as it was. A search text that is missing
// makes replace throw, which stops a case that no longer breaks anything.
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
                       // The list must match the last column of the fixture exactly. If a share
                       // there changes, ReplaceIn throws for the old value.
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

// A report the program really wrote: the figures agree with its tallies.
TEST(TracePlotFigures, OfARealRun) {
  Folder folder;
  const std::string one = folder / "one.txt";
  RunOptions toOne;
  toOne.stdoutPath = one;
  // Its tallies rise strictly only on a processor of its own.
  RunResult run;
  // The callback keeps its result in run, outside the lambda, because MeasureAlone itself returns
  // a text, which is empty when the measurement may be used for checks that need a processor
  // alone.
  const std::string notAlone =
      MeasureAlone(1, [&](const std::vector<int>& cpus) {
        run = RunProgram(
            {"taskset", "-c", std::to_string(cpus[0]), PRIORITY_TRACE_PROGRAM},
            toOne);
      });
  ASSERT_EQ(run.exitCode, 0);
  // The same report file serves the figures per level here and the summary further down, so both
  // speak of one run.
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
    // Share and mean are read as text only to get past them. Reading splits at white space, so the
    // report's path must not contain any.
    fields >> name >> level >> entries >> share >> turns >> mean >> longestTurn;
    EXPECT_EQ(name, one);
    EXPECT_LE(turns, entries) << level;
    EXPECT_LE(longestTurn, entries) << level;
    // A turn has at least one entry, so there cannot be more turns than entries; and no turn is
    // longer than the longest, so longest times turns covers them all. For 5 entries in 4 turns
    // with a longest of 2, 8 >= 5 holds.
    EXPECT_GE(longestTurn * turns, entries) << level;
    total += entries;
    ++levels;
  }
  EXPECT_EQ(levels, 7);
  // The entries of the seven levels must add up to the full log, so an entry that was lost or
  // counted twice fails.
  EXPECT_EQ(total, 65535);

  // The skip comes this late so that the checks above, which hold however the processor was
  // shared, still run and can fail.
  if (!notAlone.empty()) GTEST_SKIP() << notAlone;
  const RunResult summary = RunProgram({TRACE_PLOT, "--summary", one, one});
  ASSERT_EQ(summary.exitCode, 0) << summary.err;
  EXPECT_EQ(summary.out.rfind("2 reports; tallies rose strictly", 0), 0u)
      << summary.out;
}

// A report written on Windows reads as its LF twin: the same picture and
// the same figures.
void ExpectTwinsReadAlike(const std::string& lf, const std::string& crLf) {
  Folder folder;
  // Guards against a conversion that changed nothing, which would compare a file with itself and
  // prove nothing.
  ASSERT_NE(lf, crLf);
  { std::ofstream(folder / "lf.txt", std::ios::binary) << lf; }
  { std::ofstream(folder / "crlf.txt", std::ios::binary) << crLf; }
  // The empty list stands for the picture, which needs no option; the other two are the figures
  // and the summary.
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, {"--stats"}, {"--summary"}}) {
    std::vector<std::string> command = {TRACE_PLOT};
    command.insert(command.end(), mode.begin(), mode.end());
    RunOptions fromLf, fromCrLf;
    // Both go in through standard input, so both are called by the same name in the output. Given
    // as file arguments, the two paths would differ and so would the pictures.
    fromLf.stdinPath = folder / "lf.txt";
    fromCrLf.stdinPath = folder / "crlf.txt";
    const RunResult a = RunProgram(command, fromLf);
    const RunResult b = RunProgram(command, fromCrLf);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Two empty outputs would be equal as well, so the comparison counts only if something was
    // printed.
    EXPECT_FALSE(b.out.empty());
    EXPECT_EQ(a.out, b.out);
  }
}

TEST(TracePlot, ReadsAHandMadeCrLfReportAsItsLfTwin) {
  const std::string lf = ReadFile(Fixture("good-few-entries.txt"));
  ExpectTwinsReadAlike(lf, WithCrLf(lf));
}

// Written by the Windows build under Wine, on one processor.
TEST(TracePlot, ReadsARealWindowsReportAsItsLfTwin) {
  Folder folder;
  RunOptions unpack;
  unpack.stdoutPath = folder / "windows.txt";
  ASSERT_EQ(RunProgram({"gzip", "-dc", Fixture("windows-run.txt.gz")}, unpack)
                .exitCode,
            0);
  const std::string crLf = ReadFile(folder / "windows.txt");
  ExpectTwinsReadAlike(WithLf(crLf), crLf);
  const RunResult summary =
      RunProgram({TRACE_PLOT, "--summary", folder / "windows.txt"});
  // Only the first line is compared; substr up to the line break leaves out the table with its
  // tallies.
  EXPECT_EQ(summary.out.substr(0, summary.out.find('\n')),
            "1 reports; tallies rose strictly with the level in 0; every "
            "level ran in 1");
}

// Unlike the other case structs this one has no name: its cases are numbered by GoogleTest, and
// PrintTo builds a description from mode and fixture.
struct BadFixture {
  const char* mode;  // "" for the picture
  const char* fixture;
  const char* message;  // after "FILE:"
};

void PrintTo(const BadFixture& c, std::ostream* os) {
  *os << (*c.mode != '\0' ? c.mode : "picture") << " " << c.fixture;
}

class BadFixtures : public ::testing::TestWithParam<BadFixture> {};

// After a good report, a bad one: nothing on standard output, no picture,
// and the file and line of the fault on standard error.
TEST_P(BadFixtures, AreRefusedWithTheirLineAndLeaveNothing) {
  Folder folder;
  const std::string path = Fixture(GetParam().fixture);
  std::vector<std::string> command = {TRACE_PLOT};
  if (*GetParam().mode != '\0') command.push_back(GetParam().mode);
  command.push_back(Fixture("good-few-entries.txt"));
  command.push_back(path);
  // Only the picture gets an output file; --stats and --summary print to standard output, which is
  // checked to be empty.
  if (*GetParam().mode == '\0') {
    command.push_back("-o");
    command.push_back(folder / "out.svg");
  }
  const RunResult run = RunProgram(command);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "trace-plot: " + path + ":" + GetParam().message + "\n");
  EXPECT_EQ(run.out, "");
  // In picture mode an empty folder means that the target was not even created. In the other modes
  // no path in the folder is passed on.
  EXPECT_TRUE(folder.Names().empty());
}

// Each message starts with the line of the fixture at which reading stopped. Text quoted from a
// report is escaped and, if long, cut short with three dots, so a hostile name cannot drive the
// terminal. The same bad tally is tried in all three modes and must give the same words, which
// holds them to one way of reading.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, BadFixtures,
    ::testing::Values(
        BadFixture{"", "bad-empty-file.txt",
                   "1: expected the listing or the separator, got the end"},
        BadFixture{"", "bad-cut-short.txt",
                   "8: expected a line break after \"thread[2] with priority "
                   "THREAD_PRIOR\""},
        BadFixture{"", "bad-index-name-disagree.txt",
                   "3: level index 2 is THREAD_PRIORITY_IDLE, not "
                   "THREAD_PRIORITY_HIGHEST"},
        BadFixture{"", "bad-tally-disagrees.txt",
                   "21: thread[6] runs 4 by its tally but 5 by the listing"},
        BadFixture{"", "bad-wrong-order.txt",
                   "15: expected the tally line of thread[0], got thread[1]"},
        BadFixture{"", "bad-junk-after-class.txt",
                   "22: expected a priority class name without a line break "
                   "and nothing after it, got \"NORMAL_PRIORITY_CLASS\" and "
                   "more"},
        BadFixture{
            "", "bad-binary-bytes.txt",
            "10: expected a level index 0 to 6 and \"] with priority \", "
            "got \"\\x00\\xfe\\x01 with priority THREAD_PRIORITY_LOWEST\""},
        BadFixture{"", "bad-message-after-listing.txt",
                   "6: refusal message after the listing has begun"},
        BadFixture{"", "bad-escape-codes.txt",
                   "3: level index 2 is \\x1b[2J\\x1b]0;owned\\x07"
                   "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA..., not "
                   "THREAD_PRIORITY_HIGHEST"},
        BadFixture{"", "bad-same-length-name.txt",
                   "10: level index 4 is THREAD_PRIORITY_NORMAL, not "
                   "THREAD_PRIORITY_LOWEST"},
        BadFixture{"--summary", "bad-too-many-refusals.txt",
                   "8: more refusal messages than the 7 workers"},
        BadFixture{"--stats", "bad-tally-disagrees.txt",
                   "21: thread[6] runs 4 by its tally but 5 by the listing"},
        BadFixture{"--summary", "bad-tally-disagrees.txt",
                   "21: thread[6] runs 4 by its tally but 5 by the listing"},
        BadFixture{"--stats", "bad-empty-file.txt",
                   "1: expected the listing or the separator, got the end"},
        BadFixture{
            "--summary", "bad-mixed-line-ends.txt",
            "5: line ends with LF, but the lines before it with CR LF"}));

// Three statuses are told apart: 0 for help, 2 for a command line that makes no sense, and 1 for a
// file that cannot be read or written.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  const char* err;  // first line
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class Usage : public ::testing::TestWithParam<UsageCase> {};

// Only the first line of standard error is compared, so further lines may follow it. When standard
// error is empty find gives npos and substr returns the empty text, which is what the help cases
// expect. Help itself belongs on standard output.
TEST_P(Usage, ExitsWithItsStatus) {
  std::vector<std::string> command = {TRACE_PLOT};
  command.insert(command.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult run = RunProgram(command);
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), GetParam().err);
  if (GetParam().exitCode == 0) {
    EXPECT_EQ(run.out.rfind("usage: trace-plot", 0), 0u);
  }
}

// The cases with status 2 name files such as m.tsv that no test creates; the complaint must still
// be about the options, so those are checked before a file is opened. For --processors, 0 and 8193
// lie just outside the range at either end. The last cases put control bytes into names and expect
// them back as visible escapes, including 0x9b both within a UTF-8 pair and alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Usage,
    ::testing::Values(
        UsageCase{"Help", {"--help"}, 0, ""},
        UsageCase{"ShortHelp", {"-h"}, 0, ""},
        UsageCase{"UnknownOption", {"-x"}, 2, "trace-plot: unknown option -x"},
        UsageCase{"FilesFromWithoutAName",
                  {"--files-from"},
                  2,
                  "trace-plot: --files-from needs a file name"},
        UsageCase{"FilesFromAnEmptyName",
                  {"--files-from="},
                  2,
                  "trace-plot: --files-from needs a file name"},
        UsageCase{"TwoLists",
                  {"--files-from", "a", "--files-from=b"},
                  2,
                  "trace-plot: only one --files-from"},
        UsageCase{
            "OutputWithoutName", {"-o"}, 2, "trace-plot: -o needs a file name"},
        UsageCase{"TwoOutputs",
                  {"-o", "a.svg", "-o", "b.svg"},
                  2,
                  "trace-plot: only one -o"},
        UsageCase{"StatsWithAPicture",
                  {"--stats", "-o", "a.svg"},
                  2,
                  "trace-plot: -o is for the picture; figures go to standard "
                  "output"},
        UsageCase{"TsvWithoutSummary",
                  {"--tsv"},
                  2,
                  "trace-plot: --tsv goes with --summary"},
        UsageCase{"TsvWithAFigure",
                  {"--summary", "--tsv", "-o", "a.svg"},
                  2,
                  "trace-plot: --tsv is a table for standard output; -o draws "
                  "a figure"},
        UsageCase{"ModelWithoutSummary",
                  {"--stats", "--model", "m.tsv"},
                  2,
                  "trace-plot: --model goes with --summary"},
        UsageCase{"ProcessorsWithoutAModel",
                  {"--summary", "--processors", "2"},
                  2,
                  "trace-plot: --processors goes with --model"},
        UsageCase{"NoProcessors",
                  {"--summary", "--model", "m.tsv", "--processors", "0"},
                  2,
                  "trace-plot: --processors takes a number of processors "
                  "from 1 to 8192, not \"0\""},
        UsageCase{"MoreProcessorsThanAKernelHolds",
                  {"--summary", "--model", "m.tsv", "--processors=8193"},
                  2,
                  "trace-plot: --processors takes a number of processors "
                  "from 1 to 8192, not \"8193\""},
        UsageCase{"ProcessorsTwice",
                  {"--summary", "--model", "m.tsv", "--processors", "2",
                   "--processors", "3"},
                  2,
                  "trace-plot: only one --processors"},
        UsageCase{"StatsAndSummary",
                  {"--stats", "--summary"},
                  2,
                  "trace-plot: only one of --stats, --summary"},
        UsageCase{"MissingReport",
                  {"/nonexistent/r.txt"},
                  1,
                  "trace-plot: /nonexistent/r.txt: No such file or directory"},
        UsageCase{
            "OutputFolderMissing",
            {TRACE_PLOT_FIXTURES "/good-few-entries.txt", "-o",
             "/nonexistent/out.svg"},
            1,
            "trace-plot: /nonexistent/out.svg: No such file or directory"},
        // What comes from outside is escaped in every message.
        UsageCase{"UnknownOptionWithATitleSequence",
                  {"-\x1b]0;PWNED\x07"},
                  2,
                  "trace-plot: unknown option -\\x1b]0;PWNED\\x07"},
        UsageCase{"UnknownOutputOptionWithALineBreak",
                  {"--output\n\x1b[2J"},
                  2,
                  "trace-plot: unknown option --output\\n\\x1b[2J"},
        UsageCase{"MissingReportWithATitleSequence",
                  {"/nonexistent/\x1b]0;PWNED\x07.txt"},
                  1,
                  "trace-plot: /nonexistent/\\x1b]0;PWNED\\x07.txt: No such "
                  "file or directory"},
        UsageCase{"MissingModelWithC1Controls",
                  {"--summary", "--model", "/nonexistent/\xc2\x9b\x9b.tsv"},
                  1,
                  "trace-plot: /nonexistent/\\xc2\\x9b\\x9b.tsv: No such file "
                  "or directory"},
        UsageCase{"OutputFolderMissingWithDeleteAndAStrayByte",
                  {TRACE_PLOT_FIXTURES "/good-few-entries.txt", "-o",
                   "/nonexistent/\x7f\xff.svg"},
                  1,
                  "trace-plot: /nonexistent/\\x7f\\xff.svg: No such file or "
                  "directory"}),
    CaseName());

}  // namespace

namespace {

// Reports named other than one by one: a folder's files, and lists of names.
// The script runs in a folder holding reports a.txt, b.txt and sub/c.txt
// (FOLDER in what is expected), with $1 trace-plot; each run gives --stats,
// whose first column names the reports read, in order.
struct NamingCase {
  // Passed to CaseName for the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // The shell joins the script to a preceding cd with &&, so its first command runs only if the
  // change of folder worked, and relative names in it are taken from there.
  std::string script;
  int exitCode;
  std::vector<std::string> read;  // in the order --stats gives them
  std::string err;
};

void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }

class NamedReports : public ::testing::TestWithParam<NamingCase> {};

// b.txt is made before a.txt, so a reading that followed the order of creation would fail the
// first case. The parent folder must be made before the one within it.
TEST_P(NamedReports, AreReadInTheirOrder) {
  const NamingCase& c = GetParam();
  Folder folder;
  const std::string good = ReadFile(Fixture("good-few-entries.txt"));
  mkdir((folder / "reports").c_str(), 0755);
  mkdir((folder / "reports/sub").c_str(), 0755);
  mkdir((folder / "empty").c_str(), 0755);
  for (const char* name :
       {"reports/b.txt", "reports/a.txt", "reports/sub/c.txt"}) {
    std::ofstream(folder / name) << good;
  }
  // The words after the script become its $0 and $1, so the folder and the program need no quoting
  // inside the script's text.
  const RunResult run = RunProgram(
      {"sh", "-c", "cd \"$0\" && " + c.script, folder.path(), TRACE_PLOT});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  std::string expected = c.err;
  for (std::size_t at; (at = expected.find("FOLDER")) != std::string::npos;) {
    expected.replace(at, 6, folder.path());
  }
  EXPECT_EQ(run.err, expected);
  std::vector<std::string> read;
  std::istringstream rows(run.out);
  std::string row;
  std::getline(rows, row);  // the header
  while (std::getline(rows, row)) {
    const std::string name = row.substr(0, row.find('\t'));
    // A report gives seven rows, one per level, which are folded into one name. Only neighbours
    // are compared: a report that came back later would be listed again, but one read twice in a
    // row would look like one.
    if (read.empty() || read.back() != name) read.push_back(name);
  }
  EXPECT_EQ(read, c.read);
}

// The list without a final line break still gives its last name, and names from a list come after
// those given as arguments, whatever the order of the options. The link is relative to the folder
// it lies in, so it leads to the empty folder; it is reported as a directory and not searched. The
// last script saves the status before it compares the list, and a replaced list would add a word
// to standard error.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedReports,
    ::testing::Values(
        NamingCase{"AFolderByNameThenTheFoldersWithin",
                   "exec \"$1\" --stats reports",
                   0,
                   {"reports/a.txt", "reports/b.txt", "reports/sub/c.txt"},
                   ""},
        NamingCase{"AFolderBesideAFile",
                   "exec \"$1\" --stats reports/b.txt reports/sub/",
                   0,
                   {"reports/b.txt", "reports/sub/c.txt"},
                   ""},
        NamingCase{"ALinkToAFolderWithinIsNotFollowed",
                   "ln -s ../empty reports/link && exec \"$1\" --stats reports",
                   1,
                   {},
                   "trace-plot: reports/link: Is a directory\n"},
        NamingCase{"AFolderWithoutReports",
                   "exec \"$1\" --stats empty",
                   1,
                   {},
                   "trace-plot: empty: no report in this folder\n"},
        NamingCase{"NamesFromStandardInput",
                   "printf 'reports/b.txt\\nreports/a.txt\\n' | exec \"$1\" "
                   "--stats --files-from -",
                   0,
                   {"reports/b.txt", "reports/a.txt"},
                   ""},
        NamingCase{"NamesFromAFileAfterTheArguments",
                   "printf 'reports/a.txt' > list && exec \"$1\" --stats "
                   "reports/sub/c.txt --files-from=list",
                   0,
                   {"reports/sub/c.txt", "reports/a.txt"},
                   ""},
        NamingCase{
            "AnEmptyLineInTheList",
            "printf 'reports/a.txt\\n\\nreports/b.txt\\n' > list && exec "
            "\"$1\" --stats --files-from list",
            1,
            {},
            "trace-plot: list:2: expected a report's name, got an empty "
            "line\n"},
        NamingCase{"AnEmptyList",
                   "exec \"$1\" --stats --files-from /dev/null",
                   1,
                   {},
                   "trace-plot: no report to read\n"},
        NamingCase{"AListThatCannotBeRead",
                   "exec \"$1\" --stats --files-from nothing",
                   1,
                   {},
                   "trace-plot: nothing: No such file or directory\n"},
        NamingCase{"TheListIsAnInputTheOutputMayNotReplace",
                   "printf 'reports/a.txt\\n' > list && \"$1\" --summary "
                   "--files-from list -o list; s=$?; [ \"$(cat list)\" = "
                   "reports/a.txt ] || echo replaced >&2; exit $s",
                   2,
                   {},
                   "trace-plot: list is also the picture's file, list; the "
                   "picture would replace it\n"}),
    CaseName());

}  // namespace

namespace {

// Reports read several at once still fail as if read in turn: the first
// fault in the order named is told, and no other. Each letter is a report:
// g good, b one that is refused, m a file that is not there, e an empty
// folder, p a good report through a pipe.
struct OrderCase {
  // The letters stand in the order in which the reports are named, and report i is called r
  // followed by i, counted from 0.
  const char* name;
  // At most one p makes sense, since there is only one standard input to read from.
  std::string kinds;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class FaultOrder : public ::testing::TestWithParam<OrderCase> {};

// Builds the command line and the expected message in one pass. Many good reports stand before the
// first fault so that several are in work at once when it is met, and a later fault may well be
// found sooner.
TEST_P(FaultOrder, TheFirstFaultNamedIsTheOneTold) {
  Folder folder;
  const std::string good = ReadFile(Fixture("good-few-entries.txt"));
  std::string script = "exec \"$0\" --stats";
  std::string expected;
  for (std::size_t i = 0; i < GetParam().kinds.size(); ++i) {
    const std::string path = folder / ("r" + std::to_string(i));
    const char kind = GetParam().kinds[i];
    if (kind == 'g') std::ofstream(path) << good;
    // Half of a good report is sure to be refused, but its line number depends on the fixture, so
    // only the path and a colon are expected.
    if (kind == 'b') std::ofstream(path) << good.substr(0, good.size() / 2);
    if (kind == 'e') mkdir(path.c_str(), 0755);
    if (kind == 'p') {
      // The cat goes in front of the whole command and "-" at its end, so names added afterwards
      // still belong to trace-plot. As it is the last command of the pipeline, the status is its
      // own.
      script = "cat '" + Fixture("good-few-entries.txt") + "' | " + script;
      script += " -";
      continue;
    }
    script += " '" + path + "'";
    // Once a fault is expected the later ones are ignored, which is the rule under test. The
    // missing kind creates no file at all and only has its name passed on.
    if (!expected.empty() || kind == 'g') continue;
    if (kind == 'm') expected = "trace-plot: " + path + ": No such file";
    if (kind == 'e') {
      expected = "trace-plot: " + path + ": no report in this folder\n";
    }
    // The colon after the path also keeps r1 from passing for r10.
    if (kind == 'b') expected = "trace-plot: " + path + ":";
  }
  const RunResult run = RunProgram({"sh", "-c", script, TRACE_PLOT});
  if (expected.empty()) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // One header and seven rows for each report: 40 good ones make 281 lines. A pipe counts as a
    // report like any other.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'),
              1 + 7 * static_cast<long>(GetParam().kinds.size()));
    return;
  }
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
  // Exactly one line break means exactly one message, so a second fault told after the first fails
  // even though the beginning is right.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.out, "");
}

// In the first mixed case the bad report is r17 and the missing one r23; the second turns these
// round, so neither kind of fault may win by its nature. In the case with 30 bad ones in a row, r2
// must be the one told.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaultOrder,
    ::testing::Values(
        OrderCase{"AllGood", std::string(40, 'g')},
        OrderCase{"ABadOneBeforeAMissingOne", std::string(17, 'g') + "b" +
                                                  std::string(5, 'g') + "m" +
                                                  std::string(10, 'g')},
        OrderCase{"AMissingOneBeforeABadOne",
                  std::string(17, 'g') + "m" + std::string(5, 'g') + "b"},
        OrderCase{"ABadOneBeforeAnEmptyFolder",
                  std::string(9, 'g') + "b" + "gge" + std::string(9, 'g')},
        OrderCase{"ManyBadTheFirstTold", "gg" + std::string(30, 'b')},
        OrderCase{"ABadOneBeforeAPipe", std::string(12, 'g') + "bgp"},
        OrderCase{"APipeAmongFiles",
                  std::string(12, 'g') + "p" + std::string(12, 'g')}),
    CaseName());

}  // namespace

namespace {

// More than a megabyte of panels or rows goes to a temporary file before
// it is written; what comes out is the same as when memory holds it all
// (TMPDIR naming no folder), whole, in the order named, and nothing is left
// in the temporary folder.
struct SpilledCase {
  // Names the case; the mode that follows is empty for the picture, as in the other tests that go
  // through the modes.
  const char* name;
  std::vector<std::string> mode;
  int reports;
  // Joined directly to the report's file name, so it has to be what follows the name in the
  // output: the dash of a panel's title or the first level of the table.
  std::string eachOnce;  // what the output holds once per report, by name
};

void PrintTo(const SpilledCase& c, std::ostream* os) { *os << c.name; }

class Spilled : public ::testing::TestWithParam<SpilledCase> {};

// Runs one command line twice, differing only in TMPDIR, and compares the outputs byte for byte.
// Only the run with a real temporary folder can spill there.
TEST_P(Spilled, IsWrittenAsIfHeldInMemory) {
  const SpilledCase& c = GetParam();
  Folder folder;
  mkdir((folder / "tmp").c_str(), 0700);
  std::vector<std::string> command = {TRACE_PLOT};
  command.insert(command.end(), c.mode.begin(), c.mode.end());
  for (int i = 0; i < c.reports; ++i) {
    const std::string name = folder / ("r" + std::to_string(i) + ".txt");
    // Hard links give thousands of names to one report without copying it. link works only within
    // one file system, so the temporary folder has to be on the one that holds the fixtures.
    ASSERT_EQ(link(Fixture("good-few-entries.txt").c_str(), name.c_str()), 0);
    command.push_back(name);
  }
  RunOptions spilling;
  spilling.environment = {"TMPDIR=" + folder / "tmp"};
  const RunResult spilled = RunProgram(command, spilling);
  RunOptions inMemory;
  // This folder is never created, so no temporary file can be opened in it and the program has to
  // keep everything in memory.
  inMemory.environment = {"TMPDIR=" + folder / "none"};
  const RunResult held = RunProgram(command, inMemory);
  ASSERT_EQ(spilled.exitCode, 0) << spilled.err;
  ASSERT_EQ(held.exitCode, 0) << held.err;
  // Proves that the case is large enough: at less than a megabyte nothing would be spilled, and
  // the comparison would say nothing.
  EXPECT_GT(spilled.out.size(), std::size_t{1} << 20);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, more than a megabyte
  // each, on a failure.
  EXPECT_TRUE(spilled.out == held.out) << "the spilled output differs";
  std::size_t at = 0;
  for (int i = 0; i < c.reports; ++i) {
    const std::string once = "/r" + std::to_string(i) + ".txt" + c.eachOnce;
    // Each search starts where the last report was found, so a report that comes out of order is
    // not found and counts as missing. The ".txt" after the number keeps r1 from matching r10.
    at = spilled.out.find(once, at);
    ASSERT_NE(at, std::string::npos) << "report " << i << " is missing";
  }
  if (c.mode.empty()) {
    // The last seven bytes are the closing tag and its line break, so a picture cut off at the end
    // is noticed.
    EXPECT_EQ(spilled.out.substr(spilled.out.size() - 7), "</svg>\n");
  }
  // Checked after both runs have ended: a temporary file that still had a name in this folder
  // would be seen here.
  EXPECT_EQ(std::filesystem::is_empty(folder / "tmp"), true);
}

// A row of figures is much smaller than a panel, so the table needs 3000 reports, 21000 rows,
// where the picture passes a megabyte with 300.
INSTANTIATE_TEST_SUITE_P(
    Cases, Spilled,
    ::testing::Values(SpilledCase{"Picture", {}, 300, " — "},
                      SpilledCase{"Stats", {"--stats"}, 3000, "\tIDLE\t"}),
    CaseName());

}  // namespace
