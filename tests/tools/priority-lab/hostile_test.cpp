// SPDX-License-Identifier: MIT
// priority-lab among other accounts, under every signal, with children that
// misbehave: what it leaves running, on disk and in its folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "privilege.h"
#include "quiet_processor.h"
#include "read_file.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_run.h"

namespace {

namespace fs = std::filesystem;

// A state folder every account may count its runs in.
void OpenToAll(const Folder& folder) {
  fs::permissions(folder.path(), fs::perms::all);
}

// The pid the file holds first.
pid_t PidIn(const std::string& path) {
  return std::atoi(ReadFile(path).c_str());
}

int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
}

std::vector<std::string> Reports(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir + "/reports")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Every signal that ends the lab ends its run, whoever it runs as.

struct SignalCase {
  const char* name;
  int signal;
  bool asNobody;  // the hanging run is another account's (root only)
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignal, EndsTheRunAndItsGroupAndKeepsWhatFinished) {
  const SignalCase& c = GetParam();
  if (c.asNobody && !RunningAsRoot()) GTEST_SKIP() << "needs root";
  Folder folder, state;
  OpenToAll(state);
  const std::string dir = folder / "lab";
  // Run 2 hangs: the own account's second, or nobody's first.
  std::vector<std::string> more;
  if (c.asNobody) more = {"--user", "nobody"};
  const pid_t lab = StartLab(StandInLab(dir, c.asNobody ? 1 : 2, more),
                             StandIn("hang-at=2", state), folder / "out");
  ASSERT_TRUE(AwaitWhileRunning(lab, state / "hanging"))
      << ReadFile(folder / "out");
  std::istringstream hanging(ReadFile(state / "hanging"));
  pid_t child = 0;
  std::string exe;
  hanging >> child >> exe;
  if (c.asNobody) {
    // Executed from memory: nothing of the copy is on a file system, and
    // the account may execute it but not read it.
    EXPECT_EQ(exe.rfind("/memfd:", 0), 0u) << exe;
    struct stat copy;
    ASSERT_EQ(stat(("/proc/" + std::to_string(child) + "/exe").c_str(), &copy),
              0);
    EXPECT_EQ(copy.st_mode & 07777, 0711u);
  }
  kill(lab, c.signal);
  EXPECT_EQ(WaitFor(lab), 128 + c.signal);
  const bool ended = Ends(child);
  if (!ended) kill(child, SIGKILL);
  EXPECT_TRUE(ended);
  const std::string out = ReadFile(folder / "out");
  EXPECT_NE(out.find("stopped by " + std::string("SIG") +
                     sigabbrev_np(c.signal) + " after 1 finished runs"),
            std::string::npos)
      << out;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  ExpectRowsMatchReports(dir, rows);
  EXPECT_EQ(Reports(dir).size(), 1u);
  ExpectSummaryFigure(dir, {"1 of 1"});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignal,
    ::testing::Values(SignalCase{"SIGHUP", SIGHUP, false},
                      SignalCase{"SIGPIPE", SIGPIPE, false},
                      SignalCase{"SIGQUIT", SIGQUIT, false},
                      SignalCase{"SIGUSR1", SIGUSR1, false},
                      SignalCase{"SIGUSR2", SIGUSR2, false},
                      SignalCase{"SIGALRM", SIGALRM, false},
                      SignalCase{"SIGHUPAsNobody", SIGHUP, true},
                      SignalCase{"SIGTERMAsNobody", SIGTERM, true}),
    CaseName());

// A run that finished and exited 0 as the stop came is counted and kept;
// the lab stops after it.
TEST(LabHostile, ARunThatFinishedAsTheStopCameCounts) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab =
      RunProgram(StandInLab(dir, 3), StandIn("stop-lab", state));
  EXPECT_EQ(lab.exitCode, 128 + SIGTERM) << lab.out << lab.err;
  EXPECT_NE(lab.out.find("stopped by SIGTERM after 1 finished runs"),
            std::string::npos)
      << lab.out;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("status"), "0");
  EXPECT_EQ(rows[0].at("rose_strictly"), "yes");
  ExpectRowsMatchReports(dir, rows);
  EXPECT_EQ(Reports(dir).size(), 1u);
}

// Killed outright, the lab takes its running child with it, and leaves
// nothing of the unfinished run: its report and standard error are named
// only once it is over.
TEST(LabHostile, ItsChildEndsWhenTheLabIsKilledAndNothingHalfMadeStays) {
  Folder folder, state;
  OpenToAll(state);
  const std::string dir = folder / "lab";
  std::vector<std::string> more;
  if (RunningAsRoot()) more = {"--user", "nobody"};
  // Run 2 hangs: the own account's second, or nobody's first.
  const pid_t lab = StartLab(StandInLab(dir, RunningAsRoot() ? 1 : 2, more),
                             StandIn("hang-at=2", state), folder / "out");
  ASSERT_TRUE(AwaitWhileRunning(lab, state / "hanging"));
  const pid_t child = PidIn(state / "hanging");
  kill(lab, SIGKILL);
  EXPECT_EQ(WaitFor(lab), 256 + SIGKILL);
  const bool ended = Ends(child);
  if (!ended) kill(child, SIGKILL);
  EXPECT_TRUE(ended);
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  ExpectRowsMatchReports(dir, rows);
  EXPECT_EQ(Reports(dir), std::vector<std::string>{rows[0].at("report").substr(
                              rows[0].at("report").rfind('/') + 1)});
}

// A signal ignored when the lab starts (nohup, a script's background job)
// stays ignored: the hanging run ends by the timeout, and the rest runs.
class IgnoredSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(IgnoredSignal, StaysIgnored) {
  const int signal = GetParam().signal;
  Folder folder, state;
  const std::string dir = folder / "lab";
  std::vector<std::string> command = {
      "sh", "-c", "trap '' " + std::to_string(signal) + "; exec \"$@\"", "sh"};
  for (const std::string& word :
       StandInLab(dir, 3, {"--timeout", kHangTimeoutText})) {
    command.push_back(word);
  }
  const pid_t lab =
      StartLab(command, StandIn("hang-at=2", state), folder / "out");
  ASSERT_TRUE(AwaitWhileRunning(lab, state / "hanging"));
  kill(lab, signal);
  EXPECT_EQ(WaitFor(lab), 1);
  const std::string out = ReadFile(folder / "out");
  EXPECT_EQ(out.find("stopped by"), std::string::npos) << out;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 3u) << out;
  EXPECT_EQ(rows[1].at("fault"), kTimedOut);
  EXPECT_EQ(rows[1].at("status"), "signal 15");
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, false},
                                           SignalCase{"SIGHUP", SIGHUP, false}),
                         CaseName());

// ---- Children that misbehave.

// A grandchild that outlives its run, rewriting the report, ends with the
// run's group before the lab reads the report. What it wrote in between
// (the run's end and the lab's kill) the lab reads, and refuses.
class Grandchild : public ::testing::TestWithParam<const char*> {};

TEST_P(Grandchild, CannotRewriteTheReportAfterItWasCounted) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab =
      RunProgram(StandInLab(dir, 1), StandIn(GetParam(), state));
  const pid_t grandchild = PidIn(state / "lingering");
  ASSERT_GT(grandchild, 0);
  const bool ended = Ends(grandchild);
  if (!ended) kill(grandchild, SIGKILL);
  EXPECT_TRUE(ended);
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(lab.exitCode, rows[0].at("fault") == "-" ? 0 : 1) << lab.out;
  // Read after the grandchild is gone: the report is still what was counted.
  ExpectRowsMatchReports(dir, rows);
}

// In the run's group, or gone from it as a daemon goes.
INSTANTIATE_TEST_SUITE_P(Ways, Grandchild,
                         ::testing::Values("linger", "escape"));

// No descriptor of the lab's reaches a child, and the report's reach it
// write-only, as whichever account.
TEST(LabHostile, AChildHoldsOnlyItsStreamsAndCannotReadThem) {
  Folder folder, state;
  OpenToAll(state);
  const std::string dir = folder / "lab";
  std::vector<std::string> more;
  if (RunningAsRoot()) more = {"--user", "nobody"};
  const RunResult lab =
      RunProgram(StandInLab(dir, 1, more), StandIn("fds", state));
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), RunningAsRoot() ? 2u : 1u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.at("setup"));
    const std::string base = dir + "/reports/" + row.at("setup") + "-1";
    EXPECT_EQ(ReadFile(base + ".stderr"),
              "fds: out=write-only err=write-only\n");
    EXPECT_EQ(ReadFile(dir + "/models/" + row.at("setup") + ".stderr"),
              "fds: out=write-only err=write-only\n");
  }
}

TEST(LabHostile, ARunThatNeverEndsTimesOut) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab =
      RunProgram(StandInLab(dir, 2, {"--timeout", kHangTimeoutText}),
                 StandIn("hang-at=1", state));
  EXPECT_EQ(lab.exitCode, 1);
  EXPECT_NE(lab.out.find("-1.txt: " + kTimedOut), std::string::npos) << lab.out;
  EXPECT_TRUE(Ends(PidIn(state / "hanging")));
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("fault"), kTimedOut);
}

// A report that grows without end stops at 64 MiB, and nothing of it is
// kept; the next run goes on.
TEST(LabHostile, ARunThatWritesWithoutEndIsStoppedAndNotKept) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab =
      RunProgram(StandInLab(dir, 1), StandIn("endless", state));
  EXPECT_EQ(lab.exitCode, 1);
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("fault"), "wrote 64 MiB into one file and was stopped");
  EXPECT_EQ(rows[0].at("report"), "-");
  EXPECT_EQ(Reports(dir), std::vector<std::string>{});
  EXPECT_NE(lab.out.find("wrote 64 MiB into one file"), std::string::npos)
      << lab.out;
}

// A failed run's line points to its standard error only as what it holds:
// one that is empty (nothing written, or a full disk) is said to be.
TEST(LabHostile, SaysWhenAFailedRunsStandardErrorIsEmpty) {
  for (const char* words : {"bad-at=1", "fail-at=1"}) {
    SCOPED_TRACE(words);
    Folder folder, state;
    const RunResult lab =
        RunProgram(StandInLab(folder / "lab", 1), StandIn(words, state));
    EXPECT_EQ(lab.exitCode, 1);
    const bool empty = std::string(words) == "bad-at=1";
    EXPECT_NE(lab.out.find(empty ? "its standard error is empty: reports/"
                                 : "its standard error in reports/"),
              std::string::npos)
        << lab.out;
  }
}

// A valid report whose class is not the one its set-up gives is a failed
// run, named; the class the set-up gives passes.
struct ClassCase {
  const char* name;
  std::vector<std::string> setup;
  const char* reported;  // the class the stand-in's report names, "" its own
  const char* fault;     // "" where the run is good
  bool needsRoot;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class ReportClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ReportClass, IsCheckedAgainstTheSetup) {
  const ClassCase& c = GetParam();
  if (c.needsRoot && !RunningAsRoot()) GTEST_SKIP() << "needs root";
  Folder folder, state;
  const std::string dir = folder / "lab";
  const std::string words =
      *c.reported != '\0' ? std::string("class=") + c.reported : "";
  const RunResult lab =
      RunProgram(StandInLab(dir, 1, c.setup), StandIn(words, state));
  const bool good = *c.fault == '\0';
  EXPECT_EQ(lab.exitCode, good ? 0 : 1) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u) << lab.err;
  EXPECT_EQ(rows[0].at("fault"), good ? "-" : c.fault);
  EXPECT_EQ(rows[0].at("IDLE") == "-", !good);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportClass,
    ::testing::Values(
        ClassCase{"NormalAtNice19",
                  {"--nice", "19"},
                  "NORMAL_PRIORITY_CLASS",
                  "the report names NORMAL_PRIORITY_CLASS where its set-up "
                  "gives IDLE_PRIORITY_CLASS",
                  false},
        ClassCase{
            "IdleAtNice19", {"--nice", "19"}, "IDLE_PRIORITY_CLASS", "", false},
        ClassCase{"BelowNormalAtNice10", {}, "", "", false},
        ClassCase{"NormalUnderRr",
                  {"--policy", "rr", "--nice", "0"},
                  "NORMAL_PRIORITY_CLASS",
                  "the report names NORMAL_PRIORITY_CLASS where its set-up "
                  "gives REALTIME_PRIORITY_CLASS",
                  true},
        ClassCase{"RealtimeUnderFifo",
                  {"--policy", "fifo", "--nice", "0"},
                  "",
                  "",
                  true}),
    CaseName());

// ---- The set-ups as asked, wherever the lab itself runs.

// What the stand-in's describe line says of its processors, nice and
// policy, and its parent's line after it.
std::string DescribedSetup(const std::string& stderrText) {
  return stderrText.substr(0, stderrText.find(" uid="));
}

struct SetupCase {
  const char* name;
  std::vector<std::string> launcher;  // runs the lab
  std::vector<std::string> setup;
  const char* described;  // the child's cpus, nice and policy
  std::string limits;     // its RLIMIT_FSIZE and RLIMIT_RTTIME
  std::string cpus;       // runs.tsv's cpus, "" for the first own processor
  bool needsRoot;
  std::size_t processors;  // of the test's own, that the case needs
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class TakenSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(TakenSetup, IsTheOneAskedFor) {
  const SetupCase& c = GetParam();
  if (c.needsRoot && !RunningAsRoot()) GTEST_SKIP() << "needs root";
  const std::size_t own = AllowedProcessors().size();
  if (own < c.processors) {
    GTEST_SKIP() << "needs " << c.processors
                 << " processors the test may use, has " << own;
  }
  Folder folder, state;
  const std::string dir = folder / "lab";
  std::vector<std::string> command = c.launcher;
  for (const std::string& word : StandInLab(dir, 1, c.setup))
    command.push_back(word);
  const RunResult lab = RunProgram(command, StandIn("limits,describe", state));
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  const std::string both =
      ReadFile(dir + "/reports/" + rows[0].at("setup") + "-1.stderr");
  const std::size_t line = both.find('\n');
  ASSERT_NE(line, std::string::npos) << both;
  EXPECT_EQ(both.substr(0, line), c.limits);
  const std::string seen = both.substr(line + 1);
  EXPECT_EQ(DescribedSetup(seen), c.described) << seen;
  if (!c.cpus.empty()) {
    EXPECT_EQ(rows[0].at("cpus"), c.cpus);
  }
}

// A run may write 64 MiB into a file; under rr or fifo it may spin for 60 s
// without blocking, and its threads keep the policy (no reset on fork,
// which would start each worker on SCHED_OTHER).
const std::string kFairLimits = "fsize=67108864 rttime=unlimited";
const std::string kRealtimeLimits = "fsize=67108864 rttime=60000000";
const std::string kFifo = "cpus=1 nice=0 policy=" + std::to_string(SCHED_FIFO);
const std::string kRr = "cpus=1 nice=0 policy=" + std::to_string(SCHED_RR);

// The lab on the first and third of the test's processors (the case
// skips where it has fewer).
std::vector<std::string> OnFirstAndThird() {
  const std::vector<int> cpus = AllowedProcessors();
  if (cpus.size() < 3) return {"taskset", "-c", "0"};
  return {"taskset", "-c",
          std::to_string(cpus[0]) + "," + std::to_string(cpus[2])};
}

std::string FirstAndThird() { return OnFirstAndThird()[2]; }

INSTANTIATE_TEST_SUITE_P(
    Cases, TakenSetup,
    ::testing::Values(
        // Every processor the lab has, none left out, named one by one.
        SetupCase{"AllOfTwoApart",
                  OnFirstAndThird(),
                  {"--processors", "all"},
                  "cpus=2 nice=10 policy=3",
                  kFairLimits,
                  FirstAndThird(),
                  false,
                  3},
        SetupCase{"Nice0UnderNice3",
                  {"nice", "-n", "3"},
                  {"--nice", "0", "--policy", "other"},
                  "cpus=1 nice=0 policy=0",
                  kFairLimits,
                  "",
                  true,
                  1},
        // Real-time with CAP_SYS_NICE whatever RLIMIT_RTPRIO says.
        SetupCase{"FifoWithoutRtprio",
                  {"prlimit", "--rtprio=0"},
                  {"--policy", "fifo", "--nice", "0"},
                  kFifo.c_str(),
                  kRealtimeLimits,
                  "",
                  true,
                  1},
        SetupCase{"RrWithoutRtprio",
                  {"prlimit", "--rtprio=0"},
                  {"--policy", "rr", "--nice", "0"},
                  kRr.c_str(),
                  kRealtimeLimits,
                  "",
                  true,
                  1}),
    CaseName());

// ---- The lab's folder among other accounts.

struct FolderCase {
  const char* name;
  bool another;  // nobody's, made by root; else the running account's
  mode_t mode;
  const char* error;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class ForeignFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ForeignFolder, IsRefusedAndLeftAsItWas) {
  const FolderCase& c = GetParam();
  // Only root gives a folder to another account (and, run as nobody,
  // nobody's folder is the lab's own).
  if (c.another && !RunningAsRoot()) GTEST_SKIP() << "needs root";
  const uid_t owner = c.another ? static_cast<uid_t>(kNobody) : geteuid();
  Folder folder, state;
  const std::string dir = folder / "theirs";
  fs::create_directory(dir);
  ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
  ASSERT_EQ(chown(dir.c_str(), owner, c.another ? owner : getegid()), 0);
  const RunResult lab = RunProgram(StandInLab(dir, 1), StandIn("", state));
  EXPECT_EQ(lab.exitCode, 1);
  EXPECT_NE(lab.err.find(std::string("priority-lab: ") + dir + ": " + c.error),
            std::string::npos)
      << lab.err;
  EXPECT_TRUE(fs::is_empty(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignFolder,
    ::testing::Values(FolderCase{"AnotherAccounts", true, 0755,
                                 "belongs to another account (uid 65534)"},
                      FolderCase{"WritableByAll", false, 0777,
                                 "other accounts may write it"},
                      FolderCase{"WritableByItsGroup", false, 0775,
                                 "other accounts may write it"}),
    CaseName());

// Run as an ordinary account, the lab takes a folder of that account's and
// refuses root's, even one it could write.
TEST(LabHostile, AsAnOrdinaryAccountTakesOnlyItsOwnFolder) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to become nobody";
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    int exitCode;
    const char* error;
  };
  const Case cases[] = {
      {"nobodys", static_cast<uid_t>(kNobody), 0755, 0, ""},
      {"roots", 0, 0777, 1, "belongs to another account (uid 0)"},
  };
  Folder folder, state;
  OpenToAll(state);
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_exec |
                                     fs::perms::others_exec);
  const std::string standIn = ReachableCopy(LAB_STAND_IN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = folder / c.name;
    fs::create_directory(dir);
    ASSERT_EQ(chown(dir.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    std::vector<std::string> command = AsOrdinaryAccount({PRIORITY_LAB});
    command.insert(command.end(), {"-n", "1", "-o", dir, "--program", standIn,
                                   "--levels", standIn, "--processors", "1",
                                   "--nice", "10", "--policy", "batch"});
    const RunResult lab = RunProgram(command, StandIn("", state));
    EXPECT_EQ(lab.exitCode, c.exitCode) << lab.err;
    if (c.exitCode != 0) {
      EXPECT_NE(
          lab.err.find(std::string("priority-lab: ") + dir + ": " + c.error),
          std::string::npos)
          << lab.err;
    }
    EXPECT_EQ(Exists(dir + "/runs.tsv"), c.exitCode == 0);
  }
}

// A default name that exists, made by whoever, is never taken over.
TEST(LabHostile, TakesNoDefaultNameThatExists) {
  Folder folder, state;
  // The names of this second and the next few, made first.
  std::vector<std::string> made;
  const time_t now = time(nullptr);
  for (int ahead = 0; ahead < 10; ++ahead) {
    const time_t then = now + ahead;
    tm local;
    localtime_r(&then, &local);
    char name[64];
    strftime(name, sizeof name, "priority-lab-%Y%m%d-%H%M%S", &local);
    fs::create_directory(folder / name);
    made.push_back(name);
  }
  std::vector<std::string> command = StandInLab("unused", 1);
  command.erase(command.begin() + 3, command.begin() + 5);
  command.insert(command.begin(),
                 {"sh", "-c", "cd \"$0\" && exec \"$@\"", folder.path()});
  const RunResult lab = RunProgram(command, StandIn("", state));
  EXPECT_EQ(lab.exitCode, 0) << lab.err;
  int taken = 0;
  for (const std::string& name : made) {
    EXPECT_TRUE(fs::is_empty(folder / name)) << name;
    taken += Exists(folder / name + "-2/runs.tsv");
  }
  EXPECT_EQ(taken, 1);
}

// ---- Its own output.

struct OutputCase {
  const char* name;
  const char* redirection;
  bool help;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class FailingOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(FailingOutput, IsToldAndFails) {
  const OutputCase& c = GetParam();
  Folder folder, state;
  std::vector<std::string> lab =
      c.help ? std::vector<std::string>{PRIORITY_LAB, "-h"}
             : StandInLab(folder / "lab", 1);
  std::vector<std::string> command = {
      "sh", "-c", std::string("exec \"$@\" ") + c.redirection, "sh"};
  command.insert(command.end(), lab.begin(), lab.end());
  const RunResult run = RunProgram(command, StandIn("", state));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("priority-lab: write error: "), std::string::npos)
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingOutput,
    ::testing::Values(OutputCase{"Full", ">/dev/full", false},
                      OutputCase{"Closed", ">&-", false},
                      OutputCase{"HelpFull", ">/dev/full", true},
                      OutputCase{"HelpClosed", ">&-", true}),
    CaseName());

// Started with its standard streams closed, the lab writes none of its
// files through them: its progress lines would land in runs.tsv.
TEST(LabHostile, KeepsItsFilesOffClosedStandardStreams) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  std::vector<std::string> command = {"sh", "-c", "exec \"$@\" <&- 2>&-", "sh"};
  for (const std::string& word : StandInLab(dir, 2)) command.push_back(word);
  const RunResult lab = RunProgram(command, StandIn("", state));
  EXPECT_EQ(lab.exitCode, 0) << lab.out;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  ExpectRowsMatchReports(dir, rows);
}

// What wait4 says of each run, in runs.tsv's last columns.
struct UsageCase {
  const char* name;
  const char* words;
  std::vector<std::string> more;
  std::vector<std::string> columns;
  double least;  // the columns hold at least this together
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class RunUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(RunUsage, IsInRunsTable) {
  const UsageCase& c = GetParam();
  Folder folder, state;
  const std::string dir = folder / "lab";
  RunProgram(StandInLab(dir, 1, c.more), StandIn(c.words, state));
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  for (const char* column : {"wall_s", "user_s", "sys_s", "voluntary_switches",
                             "involuntary_switches"}) {
    const std::string text = rows[0].at(column);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    EXPECT_TRUE(!text.empty() && *end == '\0' && value >= 0)
        << column << " " << text;
  }
  double sum = 0;
  for (const std::string& column : c.columns) {
    sum += std::stod(rows[0].at(column));
  }
  EXPECT_GE(sum, c.least);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunUsage,
    ::testing::Values(
        // From fork to reaping, so at least the timeout that ended it.
        UsageCase{
            "WallOfATimeout", "hang-at=1", {"--timeout", "1"}, {"wall_s"}, 1.0},
        // The processor time the stand-in counted its spin by, each part
        // to the millisecond.
        UsageCase{"ProcessorTime", "spin", {}, {"user_s", "sys_s"}, 0.199},
        UsageCase{"VoluntarySwitches", "naps", {}, {"voluntary_switches"}, 20}),
    CaseName());

// ---- Accounts.

// A script is copied for another account too: its interpreter reads it
// through the descriptor it is executed by.
TEST(LabHostile, RunsAScriptAsAnotherAccount) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root";
  Folder folder, state;
  OpenToAll(state);
  const std::string script = folder / "program.sh";
  {
    std::ofstream(script) << "#!/bin/sh\nexec '" << ReachableCopy(LAB_STAND_IN)
                          << "' \"$@\"\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0700), 0);
  std::vector<std::string> command =
      StandInLab(folder / "lab", 1, {"--user", "nobody"});
  command[6] = command[8] = script;
  const RunResult lab = RunProgram(command, StandIn("", state));
  EXPECT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(folder / "lab/runs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].at("account"), "nobody");
  ExpectRowsMatchReports(folder / "lab", rows);
}

// A number is an account as setpriv takes it: a named one as its name,
// one without a name as that user and group with no other groups.
TEST(LabHostile, TakesAnAccountByNumber) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root";
  const int own = AccountOfItsOwn();
  for (const int uid : {kNobody, own}) {
    SCOPED_TRACE(uid);
    Folder folder, state;
    OpenToAll(state);
    const std::string dir = folder / "lab";
    const RunResult lab =
        RunProgram(StandInLab(dir, 1, {"--user", std::to_string(uid)}),
                   StandIn("describe", state));
    ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
    const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
    ASSERT_EQ(rows.size(), 2u);
    const std::string name =
        uid == kNobody ? "nobody" : "uid" + std::to_string(uid);
    EXPECT_EQ(rows[1].at("setup"), "p1-nice10-batch-" + name);
    const std::string id = std::to_string(uid);
    const std::string seen =
        ReadFile(dir + "/reports/" + rows[1].at("setup") + "-1.stderr");
    EXPECT_NE(
        seen.find(" uid=" + id + "," + id + "," + id + " gid=" + id + "," + id +
                  "," + id + " groups=" + (uid == kNobody ? "1" : "0") + "\n"),
        std::string::npos)
        << seen;
  }
}

}  // namespace
