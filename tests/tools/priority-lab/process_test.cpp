// SPDX-License-Identifier: MIT
// How priority-lab handles its children, told by what the stand-in and its
// group saw in the order they saw it: the run leads a group of its own,
// the whole group is ended, SIGKILL only after a grace, a refused account
// skips its set-up, a file at the size bound is too long, and what ends a
// real-time run is named.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "preload.h"
#include "read_file.h"
#include "run/child.h"
#include "subprocess.h"
#include "support/lab_expect.h"
#include "support/lab_run.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Reports(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir + "/reports")) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The run leads its group though the lab's own setpgid of it comes too late
// (the preloaded library fails it as after the child's exec): the child
// makes its group itself, before it executes the program.
TEST(LabChild, LeadsAGroupOfItsOwnWhateverTheLabsSetpgidDoes) {
  Folder folder, state;
  RunOptions options = StandIn("pgid", state);
  options.environment.push_back("LD_PRELOAD=" + SanitizerRuntimes() +
                                LATE_SETPGID);
  const std::string dir = folder / "lab";
  const RunResult lab = RunProgram(StandInLab(dir, 2), options);
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  for (const Row& row : rows) {
    const std::string seen = ReadFile(dir + "/reports/" + row.at("setup") +
                                      "-" + row.at("run") + ".stderr");
    int pgid = 0, pid = 0;
    ASSERT_EQ(std::sscanf(seen.c_str(), "pgid=%d pid=%d", &pgid, &pid), 2)
        << seen;
    EXPECT_EQ(pgid, pid) << seen;
  }
}

// A run the lab ends: its whole group gets SIGTERM, and SIGKILL only after
// the grace, in which a program that takes its time to clean up ends by
// itself. What each process got is in the order it got it.
struct EndingCase {
  const char* name;
  const char* words;     // besides hang-at=1: the run hangs to be ended
  const char* file;      // in the state folder
  const char* received;  // what it holds once the lab is done
  const char* status;    // runs.tsv's status of the run
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class EndedRun : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndedRun, ItsGroupGetsSigtermAndTheGraceBeforeSigkill) {
  const EndingCase& c = GetParam();
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab =
      RunProgram(StandInLab(dir, 1, {"--timeout", kHangTimeoutText}),
                 StandIn(std::string("hang-at=1,") + c.words, state));
  EXPECT_EQ(lab.exitCode, 1) << lab.out << lab.err;
  if (Exists(state / "member")) {
    const pid_t member = std::atoi(ReadFile(state / "member").c_str());
    const bool ended = Ends(member);
    if (!ended) kill(member, SIGKILL);
    EXPECT_TRUE(ended) << "the run's group outlived it";
  }
  EXPECT_EQ(ReadFile(state / c.file), c.received);
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("fault"), kTimedOut);
  EXPECT_EQ(rows[0].at("status"), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndedRun,
    ::testing::Values(
        // A process the run left in its group: SIGTERM reaches it too.
        EndingCase{"TheGroupGetsSigterm", "member", "member-signals",
                   "SIGTERM\n", "signal 15"},
        // The run ends itself, cleanly, 0.2 s after SIGTERM: within the
        // grace, SIGKILL does not come.
        EndingCase{"SigkillWaitsForTheGrace", "term-grace", "signals",
                   "SIGTERM\nended\n", "0"}),
    CaseName());

// A child the kernel does not let become the account (the lab without
// CAP_SETUID): its set-up is skipped, said why, and none of its runs made.
TEST(LabChild, ARefusalToBecomeTheAccountSkipsTheSetup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for --user";
  Folder folder, state;
  fs::permissions(state.path(), fs::perms::all);
  const std::string dir = folder / "lab";
  std::vector<std::string> command = {"setpriv", "--bounding-set=-setuid",
                                      "--"};
  for (const std::string& word : StandInLab(dir, 2, {"--user", "nobody"})) {
    command.push_back(word);
  }
  const RunResult lab = RunProgram(command, StandIn("", state));
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::string nobodys = "p1-nice10-batch-nobody";
  EXPECT_NE(lab.err.find(nobodys + " skipped: could not become the account: "
                                   "Operation not permitted"),
            std::string::npos)
      << lab.err;
  EXPECT_NE(lab.out.find("account nobody: skipped: could not become the "
                         "account"),
            std::string::npos)
      << lab.out;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  for (const Row& row : rows) EXPECT_NE(row.at("setup"), nobodys);
  ExpectRowsMatchReports(dir, rows);
  EXPECT_EQ(lab.out.find("failed: "), std::string::npos) << lab.out;
  EXPECT_EQ(lab.out.find("runs and models failed"), std::string::npos);
}

// A file at exactly the bound is one that was cut there: too long, whether
// the program stopped there itself, was ended by SIGXFSZ, goes on writing
// in vain, or got there as the lab ended it. Nothing of the run is kept.
struct BoundCase {
  const char* name;
  const char* words;
  int timeout;        // the lab's
  const char* fault;  // nullptr: that it wrote too much
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class AtTheBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(AtTheBound, IsTooLong) {
  const BoundCase& c = GetParam();
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab =
      RunProgram(StandInLab(dir, 1, {"--timeout", std::to_string(c.timeout)}),
                 StandIn(c.words, state));
  EXPECT_EQ(lab.exitCode, 1) << lab.out << lab.err;
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  const std::string tooMuch = "wrote " + std::to_string(kLongestOutput >> 20) +
                              " MiB into one file and was stopped";
  EXPECT_EQ(rows[0].at("fault"), c.fault != nullptr ? c.fault : tooMuch);
  EXPECT_EQ(rows[0].at("report"), "-");
  EXPECT_EQ(Reports(dir), std::vector<std::string>{});
}

// A run the bound does not catch runs to the timeout instead: 60 s where
// the bound comes at once, 300 s for a run that writes on line by line,
// which a sanitizer's build on a busy machine takes over a minute to bring
// to the bound.
INSTANTIATE_TEST_SUITE_P(
    Ways, AtTheBound,
    ::testing::Values(
        BoundCase{"ItsOutputFilledAndExited", "fill-out", 60, nullptr},
        BoundCase{"ItsStandardErrorFilledAndExited", "fill-err", 60, nullptr},
        BoundCase{"WritingOnInVain", "endless,no-xfsz", 300, nullptr},
        // Timed out, it fills its file in the grace: as the lab reaps it,
        // its file is too long to keep.
        BoundCase{"FilledAsTheLabEndedIt", "hang-at=1,term-fill", kHangTimeout,
                  kTimedOut.c_str()}),
    CaseName());

// A real-time run that spins without blocking is ended by its RLIMIT_RTTIME:
// SIGXCPU at the soft limit, below the hard one so that it comes first,
// named as the limit the record gives.
TEST(LabChild, NamesTheRealtimeLimitThatEndedARun) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for fifo";
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab =
      RunProgram(StandInLab(dir, 1, {"--policy", "fifo", "--nice", "0"}),
                 StandIn("rt-spin", state));
  EXPECT_EQ(lab.exitCode, 1) << lab.out << lab.err;
  const nlohmann::json record =
      nlohmann::json::parse(ReadFile(dir + "/record.json"));
  const int soft = record.at("limits").at("realtime_cpu_s").get<int>();
  const int hard = record.at("limits").at("realtime_cpu_hard_s").get<int>();
  EXPECT_LT(soft, hard);
  const std::string limit = std::to_string(soft);
  const std::vector<Row> rows = ReadRunsTable(dir + "/runs.tsv");
  ASSERT_EQ(rows.size(), 1u);
  // The limits the child held, as the record gives them.
  EXPECT_EQ(ReadFile(dir + "/reports/" + rows[0].at("setup") + "-1.stderr"),
            "rttime=" + std::to_string(soft * 1000000LL) + "/" +
                std::to_string(hard * 1000000LL) + "\n");
  EXPECT_EQ(rows[0].at("status"), "signal " + std::to_string(SIGXCPU));
  EXPECT_EQ(rows[0].at("fault"),
            "stopped at its RLIMIT_RTTIME (SIGXCPU): under rr or fifo a run "
            "may use " +
                limit + " s of processor time without blocking");
}

// How a child's end is told, by the signal and the limits it ran under.
struct StatusCase {
  const char* name;
  ChildResult result;
  std::string text;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

ChildResult Killed(int signal, bool realtime, double seconds) {
  ChildResult result;
  result.started = true;
  result.signal = signal;
  result.realtimeLimit = realtime;
  result.userSeconds = seconds;
  return result;
}

const std::string kRule = ": under rr or fifo a run may use ";

class ChildStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ChildStatus, NamesWhatEndedIt) {
  EXPECT_EQ(StatusText(GetParam().result), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildStatus,
    ::testing::Values(
        StatusCase{"SigkillOfAFairRun", Killed(SIGKILL, false, 100),
                   "killed by signal 9 (SIGKILL)"},
        StatusCase{"SigxcpuOfAFairRun", Killed(SIGXCPU, false, 100),
                   "killed by signal 24 (SIGXCPU)"},
        StatusCase{"SigxcpuOfARealtimeRun", Killed(SIGXCPU, true, 0.1),
                   "stopped at its RLIMIT_RTTIME (SIGXCPU)" + kRule +
                       std::to_string(kRealtimeSeconds) +
                       " s of processor time without blocking"},
        // SIGXCPU caught or ignored: the hard limit's SIGKILL, where the
        // run had the processor time to reach it.
        StatusCase{"SigkillAtTheHardLimit",
                   Killed(SIGKILL, true, kRealtimeHardSeconds),
                   "killed by signal 9 (SIGKILL), as at its RLIMIT_RTTIME "
                   "hard limit" +
                       kRule + std::to_string(kRealtimeHardSeconds) +
                       " s of processor time without blocking"},
        StatusCase{"SigkillBeforeTheHardLimit",
                   Killed(SIGKILL, true, kRealtimeHardSeconds - 1),
                   "killed by signal 9 (SIGKILL)"}),
    CaseName());

}  // namespace
