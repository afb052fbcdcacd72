// SPDX-License-Identifier: MIT
// priority-lab's orchestration with stand-ins for the programs it runs:
// what it writes for good, failing, refused and hanging runs, the set-ups
// its children take, what it refuses, and how it stops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "privilege.h"
#include "read_file.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kSetup = "p1-nice10-batch-" + OwnAccount();

// The lab on the stand-in, one processor at nice 10 under SCHED_BATCH,
// in dir; words tell the stand-in what to do.
std::vector<std::string> LabCommand(const std::string& dir, int runs) {
  return {PRIORITY_LAB, "-n",       std::to_string(runs),
          "-o",         dir,        "--processors",
          "1",          "--nice",   "10",
          "--policy",   "batch",    "--program",
          LAB_STAND_IN, "--levels", LAB_STAND_IN};
}

int OwnFirstCpu() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &cpus)) return cpu;
  }
  return -1;
}

struct SeriesCase {
  const char* name;
  const char* words;
  int exitCode;
  int risingOf3;     // runs whose tallies rose strictly, of the 3 made
  int failedRun;     // the run named as failed, 0 for none
  bool modelFails;   // the model is named as failed
  const char* line;  // the set-up's row in the summary table
};

void PrintTo(const SeriesCase& c, std::ostream* os) { *os << c.name; }

class Series : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(Series, WritesEveryRunAndNamesWhatFailed) {
  const SeriesCase& c = GetParam();
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab = RunProgram(LabCommand(dir, 3), StandIn(c.words, state));
  EXPECT_EQ(lab.exitCode, c.exitCode) << lab.out << lab.err;

  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 3u);
  ExpectRowsMatchReports(dir, rows);
  int rising = 0;
  for (int run = 1; run <= 3; ++run) {
    const Row& row = rows[run - 1];
    EXPECT_EQ(row.at("setup"), kSetup);
    EXPECT_EQ(row.at("run"), std::to_string(run));
    EXPECT_EQ(row.at("nice"), "10");
    EXPECT_EQ(row.at("policy"), "batch");
    EXPECT_EQ(row.at("processors"), "1");
    const std::string base =
        dir + "/reports/" + kSetup + "-" + std::to_string(run);
    EXPECT_EQ(row.at("report"),
              "reports/" + kSetup + "-" + std::to_string(run) + ".txt");
    EXPECT_TRUE(Exists(base + ".txt"));
    // Standard error is kept where the run failed, and only there.
    EXPECT_EQ(Exists(base + ".stderr"), run == c.failedRun);
    EXPECT_EQ(row.at("fault") != "-", run == c.failedRun);
    rising += row.at("rose_strictly") == "yes";
    const std::string named =
        "failed: reports/" + kSetup + "-" + std::to_string(run) + ".txt";
    EXPECT_EQ(lab.out.find(named) != std::string::npos, run == c.failedRun)
        << lab.out;
  }
  EXPECT_EQ(rising, c.risingOf3);
  const std::string model = dir + "/models/" + kSetup;
  EXPECT_TRUE(Exists(model + ".tsv"));
  EXPECT_EQ(Exists(model + ".stderr"), c.modelFails);
  EXPECT_EQ(lab.out.find("failed: models/") != std::string::npos, c.modelFails)
      << lab.out;
  EXPECT_EQ(SummaryRowOf(lab.out, kSetup), c.line) << lab.out;
  // The model's prediction under the row, where there is a model.
  EXPECT_EQ(lab.out.find("\n  by the weights ") != std::string::npos,
            !c.modelFails)
      << lab.out;
  // The lab's processor is the first it may use.
  EXPECT_EQ(rows[0].at("cpus"), std::to_string(OwnFirstCpu()));
  const int read = c.failedRun == 0 ? 3 : 2;
  ExpectSummaryFigure(
      dir, {std::to_string(c.risingOf3) + " of " + std::to_string(read)});
}

// Rose strictly's exact interval: all of n from 0.025^(1/n) (3 of 3 from
// 29.2 %, 2 of 2 from 15.8 %), none of 3 up to 1 - 0.025^(1/3) = 70.8 %.
INSTANTIATE_TEST_SUITE_P(
    StandIns, Series,
    ::testing::Values(SeriesCase{"FixedReports", "", 0, 3, 0, false,
                                 "3/0 3/3 29-100% 1 2 3 4 5 6 7"},
                      SeriesCase{"FlatReports", "flat", 0, 0, 0, false,
                                 "3/0 0/3 0-71% 3 3 3 3 3 3 3"},
                      // Rising still, from no entry at all.
                      SeriesCase{"IdleNeverRan", "idle-none", 0, 3, 0, false,
                                 "3/0 3/3 29-100% 0 2 3 4 5 6 7"},
                      SeriesCase{"OneRunFails", "fail-at=2", 1, 2, 2, false,
                                 "2/1 2/2 15-100% 1 2 3 4 5 6 7"},
                      SeriesCase{"OneReportRefused", "bad-at=3", 1, 2, 3, false,
                                 "2/1 2/2 15-100% 1 2 3 4 5 6 7"},
                      SeriesCase{"ModelFails", "levels-fail", 1, 3, 0, true,
                                 "3/0 3/3 29-100% 1 2 3 4 5 6 7"},
                      SeriesCase{"ModelRefused", "levels-bad", 1, 3, 0, true,
                                 "3/0 3/3 29-100% 1 2 3 4 5 6 7"}),
    CaseName());

// What each child held as it ran, as the stand-in tells it.
TEST(PriorityLab, EachChildTakesItsSetupAndTheLabKeepsItsOwn) {
  cpu_set_t own;
  CPU_ZERO(&own);
  sched_getaffinity(0, sizeof own, &own);
  const std::string labHeld =
      "lab: cpus=" + std::to_string(CPU_COUNT(&own)) +
      " nice=" + std::to_string(getpriority(PRIO_PROCESS, 0)) +
      " policy=" + std::to_string(sched_getscheduler(0)) + "\n";
  Folder folder, state;
  // The stand-in counts its runs there, as whichever account.
  fs::permissions(state.path(), fs::perms::all);
  const std::string dir = folder / "lab";
  std::vector<std::string> command = LabCommand(dir, 1);
  command[6] = "1,2";
  command[8] = "5,10";
  const bool root = RunningAsRoot();
  if (root) {
    command.push_back("--user");
    command.push_back("nobody");
  }
  const RunResult lab = RunProgram(command, StandIn("describe", state));
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), root ? 8u : 4u);
  ExpectRowsMatchReports(dir, rows);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.at("setup"));
    const std::string base =
        dir + "/reports/" + row.at("setup") + "-" + row.at("run");
    const std::string seen = ReadFile(base + ".stderr");
    const bool nobody = row.at("account") == "nobody";
    // SCHED_BATCH is 3; nobody, as root makes it, has a group of its own
    // and no other; the lab's own account keeps the lab's groups.
    // Real, effective and saved ids alike: no way back to root.
    const std::string uid = nobody ? "65534" : std::to_string(getuid());
    const std::string gid = nobody ? "65534" : std::to_string(getgid());
    const std::string expected =
        "cpus=" + row.at("processors") + " nice=" + row.at("nice") +
        " policy=3 uid=" + uid + "," + uid + "," + uid + " gid=" + gid + "," +
        gid + "," + gid + " groups=" +
        (nobody && root ? "1" : std::to_string(getgroups(0, nullptr)));
    EXPECT_EQ(seen, expected + "\n" + labHeld);
    // The model was made under the same set-up.
    EXPECT_EQ(ReadFile(dir + "/models/" + row.at("setup") + ".stderr"), seen);
  }
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, IsRefusedBeforeAnythingIsWritten) {
  Folder folder;
  std::vector<std::string> command = {PRIORITY_LAB, "-o", folder / "lab"};
  command.insert(command.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult lab = RunProgram(command);
  EXPECT_EQ(lab.exitCode, 2);
  EXPECT_NE(lab.err.find(GetParam().message), std::string::npos) << lab.err;
  EXPECT_NE(lab.err.find("\nTry 'priority-lab --help' for more information.\n"),
            std::string::npos);
  EXPECT_TRUE(folder.Names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Options, Usage,
    ::testing::Values(
        UsageCase{"NoRuns", {"-n", "0"}, "-n takes a number of runs"},
        UsageCase{"RunsNotANumber", {"-n", "3x"}, "not \"3x\""},
        UsageCase{"NiceTooHigh", {"--nice", "0,20"}, "not \"20\""},
        UsageCase{"NoSuchPolicy", {"--policy", "other,fast"}, "not \"fast\""},
        UsageCase{"NoProcessors", {"--processors", "0"}, "not \"0\""},
        UsageCase{"EmptyItem", {"--processors", "1,,2"}, "not \"\""},
        UsageCase{"EscapedOption", {"--\x1b[2J"}, "unknown option --\\x1b[2J"},
        UsageCase{"MissingValue", {"--nice"}, "--nice needs a value"},
        UsageCase{"NoTimeout", {"--timeout", "0"}, "--timeout takes seconds"},
        UsageCase{"TimeoutNotANumber", {"--timeout", "1s"}, "not \"1s\""}),
    CaseName());

TEST(PriorityLab, RefusesAFolderThatHoldsAnything) {
  Folder folder;
  { std::ofstream(folder / "earlier") << "earlier"; }
  const RunResult lab =
      RunProgram({PRIORITY_LAB, "-o", folder.path(), "--program", LAB_STAND_IN,
                  "--levels", LAB_STAND_IN});
  EXPECT_EQ(lab.exitCode, 1);
  EXPECT_NE(lab.err.find("exists and is not empty"), std::string::npos)
      << lab.err;
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"earlier"});
  EXPECT_EQ(ReadFile(folder / "earlier"), "earlier");
}

TEST(PriorityLab, RefusesALinkOrAFileForItsFolder) {
  Folder folder;
  { std::ofstream(folder / "file") << "file"; }
  fs::create_directory(folder / "empty");
  fs::create_directory_symlink(folder / "empty", folder / "link");
  for (const char* name : {"file", "link"}) {
    const RunResult lab =
        RunProgram({PRIORITY_LAB, "-o", folder / name, "--program",
                    LAB_STAND_IN, "--levels", LAB_STAND_IN});
    EXPECT_EQ(lab.exitCode, 1) << name;
    EXPECT_NE(lab.err.find("exists and is not a folder"), std::string::npos)
        << lab.err;
  }
  EXPECT_EQ(ReadFile(folder / "file"), "file");
  EXPECT_TRUE(fs::is_empty(folder / "empty"));
}

TEST(PriorityLab, TakesAnEmptyFolderAndNamesItselfWithoutOne) {
  Folder folder, state;
  fs::create_directory(folder / "empty");
  std::vector<std::string> command = LabCommand(folder / "empty", 1);
  EXPECT_EQ(RunProgram(command, StandIn("", state)).exitCode, 0);
  EXPECT_EQ(ReadRunsTable(folder / "empty/runs.tsv").size(), 1u);

  // Without -o, a folder named for the time, in the working folder.
  command.erase(command.begin() + 3, command.begin() + 5);
  command.insert(command.begin(),
                 {"sh", "-c", "cd \"$0\" && exec \"$@\"", folder.path()});
  EXPECT_EQ(RunProgram(command, StandIn("", state)).exitCode, 0);
  std::vector<std::string> made;
  for (const std::string& name : folder.Names()) {
    if (name != "empty") made.push_back(name);
  }
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].rfind("priority-lab-", 0), 0u);
  EXPECT_EQ(made[0].size(), std::string("priority-lab-YYYYmmdd-HHMMSS").size());
  EXPECT_EQ(ReadRunsTable(folder / made[0] + "/runs.tsv").size(), 1u);
}

// A program the kernel will not execute is a fault of every run, not a
// set-up to skip.
TEST(PriorityLab, CountsAProgramThatCannotBeExecutedAsFailed) {
  Folder folder;
  const std::string junk = folder / "junk";
  { std::ofstream(junk) << "neither a program nor a script\n"; }
  fs::permissions(junk, fs::perms::owner_all);
  std::vector<std::string> command = LabCommand(folder / "lab", 2);
  command[12] = command[14] = junk;
  const RunResult lab = RunProgram(command);
  EXPECT_EQ(lab.exitCode, 1);
  EXPECT_EQ(lab.err.find("skipped"), std::string::npos) << lab.err;
  EXPECT_NE(lab.out.find("failed: models/" + kSetup +
                         ".tsv: priority-levels: could not be executed"),
            std::string::npos)
      << lab.out;
  const std::vector<Row> rows = ReadRunsTable(folder / "lab/runs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  for (const Row& row : rows) {
    EXPECT_EQ(row.at("status"), "-");
    EXPECT_EQ(row.at("fault").rfind("could not be executed: ", 0), 0u);
  }
  EXPECT_NE(lab.out.find("3 of 3 runs and models failed"), std::string::npos)
      << lab.out;
}

// Refused before anything is made: no folder of a lab that runs nothing.
TEST(PriorityLab, FailsWhenNoSetupCanBeTaken) {
  Folder folder, state;
  std::vector<std::string> command = LabCommand(folder / "lab", 1);
  command[6] = "8192";
  const RunResult lab = RunProgram(command, StandIn("", state));
  EXPECT_EQ(lab.exitCode, 1);
  EXPECT_NE(lab.out.find("processors 8192 (-), nice 10, policy batch, "
                         "account " +
                         OwnAccount() + ": skipped: the lab may run on only "),
            std::string::npos)
      << lab.out;
  EXPECT_EQ(lab.err,
            "priority-lab: no set-up asked for can be taken here, and nothing "
            "was written\n");
  EXPECT_TRUE(folder.Names().empty());
  EXPECT_FALSE(Exists(state / "run-1"));
}

// An ordinary account may not lower its nice or take a real-time policy:
// those set-ups are skipped with one line each, the others run.
TEST(PriorityLab, SkipsWhatTheLabMayNotTake) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to become nobody";
  Folder folder, state;
  fs::permissions(folder.path(), fs::perms::all);
  fs::permissions(state.path(), fs::perms::all);
  const std::string standIn = ReachableCopy(LAB_STAND_IN);
  std::vector<std::string> command = AsOrdinaryAccount({PRIORITY_LAB});
  command.insert(
      command.end(),
      {"-n", "1", "-o", folder / "lab", "--program", standIn, "--levels",
       standIn, "--processors", "1", "--nice", "-5,0", "--policy", "other,rr"});
  const RunResult lab = RunProgram(command, StandIn("", state));
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(folder / "lab/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("setup"), "p1-nice0-other-nobody");
  int skipped = 0;
  std::stringstream lines(lab.err);
  for (std::string line; std::getline(lines, line);) {
    skipped += line.find(" skipped: ") != std::string::npos;
  }
  EXPECT_EQ(skipped, 3) << lab.err;
  EXPECT_NE(lab.err.find("p1-nice-5-other-nobody skipped: nice -5 is below"),
            std::string::npos)
      << lab.err;
  EXPECT_NE(lab.err.find("p1-nice0-rr-nobody skipped: policy rr needs "
                         "CAP_SYS_NICE or an RLIMIT_RTPRIO"),
            std::string::npos)
      << lab.err;
}

struct StopCase {
  const char* name;
  int signal;
  bool group;  // to the lab and its child, as a terminal's Ctrl-C
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class Stopped : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stopped, EndsTheRunningChildAndWritesWhatWasFinished) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const pid_t lab =
      StartLab(LabCommand(dir, 3), StandIn("hang-at=2", state), folder / "out");
  ASSERT_GT(lab, 0);
  // Until the second run hangs, or the lab ends without getting there.
  ASSERT_TRUE(AwaitWhileRunning(lab, state / "hanging"))
      << "the lab ended first";
  const int signal = GetParam().signal;
  kill(GetParam().group ? -lab : lab, signal);
  int status = 0;
  ASSERT_EQ(waitpid(lab, &status, 0), lab);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
  const std::string out = ReadFile(folder / "out");
  EXPECT_NE(out.find(std::string("stopped by ") +
                     (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                     " after 1 finished runs"),
            std::string::npos)
      << out;
  // 1 of 1: from 2.5 %, the exact interval's low end.
  EXPECT_EQ(SummaryRowOf(out, kSetup), "1/0 1/1 2-100% 1 2 3 4 5 6 7") << out;
  EXPECT_NE(out.find("\n  stopped: the run it ended is not counted\n"),
            std::string::npos)
      << out;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  ExpectRowsMatchReports(dir, rows);
  // The run it ended is not counted and leaves nothing; no third began.
  EXPECT_EQ(
      fs::directory_iterator(dir + "/reports") != fs::directory_iterator(),
      true);
  std::vector<std::string> reports;
  for (const auto& entry : fs::directory_iterator(dir + "/reports")) {
    reports.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(reports, std::vector<std::string>{kSetup + "-1.txt"});
  EXPECT_FALSE(Exists(state / "run-3"));
  ExpectSummaryFigure(dir, {"1 of 1"});
}

INSTANTIATE_TEST_SUITE_P(Signals, Stopped,
                         ::testing::Values(StopCase{"SIGTERM", SIGTERM, false},
                                           StopCase{"SIGINT", SIGINT, false},
                                           StopCase{"SIGINTToTheGroup", SIGINT,
                                                    true}),
                         CaseName());

}  // namespace
