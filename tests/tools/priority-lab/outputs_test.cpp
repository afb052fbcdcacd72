// SPDX-License-Identifier: MIT
// The lab's files and lines: a whole file that could not be written leaves
// no half of it named, --compare says which lab has no runs, and the
// progress line fits its terminal and tells the time left at the pace of
// the runs.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "run/lab_dir.h"
#include "run/progress.h"
#include "subprocess.h"
#include "support/runs_fixture.h"

namespace {

// ---- A whole file that fails.

// What the child below found, by its exit status.
enum WriteOutcome {
  kNothingLeft = 0,
  kHalfLeft = 1,
  kWriteDidNotFail = 2,
  kNoNamespace = 3,
  kNotAsAsked = 4
};

// In a child of its own: the folder made, /proc hidden where asked (a file
// system without unnamed files, O_TMPFILE, is then taken as one: the lab
// names files through /proc), writes limited to 100 bytes, then a text of
// 1000 written whole as name.
int WriteWholeFailing(const std::string& path, bool hideProc) {
  const pid_t child = fork();
  if (child == 0) {
    if (hideProc &&
        (unshare(CLONE_NEWNS) != 0 ||
         mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         mount("none", "/proc", "tmpfs", 0, nullptr) != 0)) {
      _exit(kNoNamespace);
    }
    signal(SIGXFSZ, SIG_IGN);
    LabDir dir;
    std::string error;
    if (!OpenLabDir(path, false, dir, error)) _exit(kNotAsAsked);
    // The path taken is the one asked for: named at once without /proc.
    bool named = false;
    const int probe = CreatePendingInLabDir(dir, "probe", named, error);
    if (probe < 0 || named != hideProc) _exit(kNotAsAsked);
    close(probe);
    RemoveFromLabDir(dir, "probe");
    const rlimit size = {100, 100};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(kNotAsAsked);
    if (WriteWholeInLabDir(dir, "index.html", std::string(1000, 'x'))) {
      _exit(kWriteDidNotFail);
    }
    _exit(faccessat(dir.fd, "index.html", F_OK, AT_SYMLINK_NOFOLLOW) == 0
              ? kHalfLeft
              : kNothingLeft);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct WholeCase {
  const char* name;
  bool hideProc;
};

void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.name; }

class WholeFile : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeFile, ThatFailsLeavesNothingNamed) {
  const WholeCase& c = GetParam();
  if (c.hideProc && geteuid() != 0) {
    GTEST_SKIP() << "needs root to hide /proc in a mount namespace";
  }
  Folder folder;
  const int outcome = WriteWholeFailing(folder / "lab", c.hideProc);
  if (outcome == kNoNamespace) GTEST_SKIP() << "no mount namespace here";
  EXPECT_NE(outcome, kNotAsAsked) << "the folder or the file's kind";
  EXPECT_NE(outcome, kWriteDidNotFail);
  EXPECT_EQ(outcome, kNothingLeft) << "half a file is left named";
}

INSTANTIATE_TEST_SUITE_P(Ways, WholeFile,
                         ::testing::Values(WholeCase{"UnnamedUntilWhole",
                                                     false},
                                           WholeCase{"NamedAtOnce", true}),
                         CaseName());

// ---- --compare of a lab with no runs.

struct EmptyCase {
  const char* name;
  bool aEmpty, bEmpty;
};

void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class NoRuns : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(NoRuns, IsSaidOfTheLabThatHasNone) {
  const EmptyCase& c = GetParam();
  Folder folder;
  const FixtureSetup setup{0, "root", {{1, 2, 3, 4, 5, 6, 7}}};
  const std::string a = folder / "a", b = folder / "b";
  WriteLabFolder(a, c.aEmpty ? std::vector<FixtureSetup>{}
                             : std::vector<FixtureSetup>{setup});
  WriteLabFolder(b, c.bEmpty ? std::vector<FixtureSetup>{}
                             : std::vector<FixtureSetup>{setup});
  const RunResult lab = RunProgram({PRIORITY_LAB, "--compare", a, b});
  EXPECT_EQ(lab.exitCode, 1);
  EXPECT_EQ(lab.out, "");
  std::string expected;
  const std::pair<std::string, bool> labs[] = {{a, c.aEmpty}, {b, c.bEmpty}};
  for (const auto& [dir, empty] : labs) {
    if (empty) {
      expected += "priority-lab: " + dir +
                  " has no runs: its runs.tsv is a header alone\n";
    }
  }
  EXPECT_EQ(lab.err, expected);
}

INSTANTIATE_TEST_SUITE_P(Labs, NoRuns,
                         ::testing::Values(EmptyCase{"B", false, true},
                                           EmptyCase{"A", true, false},
                                           EmptyCase{"Both", true, true}),
                         CaseName());

// ---- The progress line.

struct LeftCase {
  const char* name;
  ProgressState state;
  double left;  // seconds, by hand; -1 for none told
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

ProgressState Done(int models, double modelSeconds, int runs, double runSeconds,
                   int modelsLeft, int runsLeft) {
  ProgressState state;
  state.modelsDone = models;
  state.modelSeconds = modelSeconds;
  state.runsDone = runs;
  state.runSeconds = runSeconds;
  state.modelsLeft = modelsLeft;
  state.runsLeft = runsLeft;
  return state;
}

class TimeLeftOf : public ::testing::TestWithParam<LeftCase> {};

TEST_P(TimeLeftOf, IsEachKindAtItsOwnPace) {
  EXPECT_NEAR(TimeLeft(GetParam().state), GetParam().left, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLeftOf,
    ::testing::Values(
        // Interleaved, six set-ups of five runs: every model first.
        LeftCase{"OnlyModelsDone", Done(6, 0.3, 0, 0, 0, 30), -1},
        // Then one run of 1.2 s: 29 more at that pace; the quick models
        // do not make the runs seem quick (all steps alike: 2.1 s).
        LeftCase{"AfterTheFirstRun", Done(6, 0.3, 1, 1.2, 0, 29), 29 * 1.2},
        // In blocks: models to come at theirs.
        LeftCase{"ModelsStillToCome", Done(1, 0.05, 5, 6, 5, 25),
                 25 * 1.2 + 5 * 0.05},
        // No model timed yet: taken as long as a run.
        LeftCase{"NoModelTimed", Done(0, 0, 2, 2, 1, 3), 3 * 1.0 + 1 * 1.0},
        LeftCase{"NothingLeft", Done(6, 0.3, 30, 36, 0, 0), 0}),
    CaseName());

// However narrow the terminal, the line is narrower by a column at least,
// so that it never wraps; wide enough, it says everything.
TEST(ProgressLine, FitsEveryWidth) {
  ProgressState state = Done(6, 0.3, 1, 1.2, 0, 29);
  state.setup = 3;
  state.setups = 12;
  state.run = 2;
  state.runs = 5;
  state.elapsed = 12;
  for (int columns = 0; columns <= 200; ++columns) {
    const std::string line = ProgressText(state, columns);
    EXPECT_LT(line.size(), static_cast<std::size_t>(std::max(columns, 1)))
        << columns << ": " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
  EXPECT_EQ(ProgressText(state, 80),
            "set-up 3 of 12, run 2 of 5, 0:12 elapsed, about 0:35 left");
  EXPECT_EQ(ProgressText(state, 40), "set-up 3/12, 2/5, 0:35 left");
  EXPECT_EQ(ProgressText(state, 20), "3/12 2/5 0:35");
  state.run = 0;
  state.runsDone = 0;
  EXPECT_EQ(ProgressText(state, 80), "set-up 3 of 12, its model, 0:12 elapsed");
}

}  // namespace
