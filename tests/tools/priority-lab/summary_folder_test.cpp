// SPDX-License-Identifier: MIT
// The verdicts a lab prints first, keeps as summary.txt and prints again
// with --summary DIR: one text, told the same three ways; from runs.tsv
// where summary.txt is gone; and folders that are missing, foreign or
// made hostile refused with a message that shows nothing raw.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "read_file.h"
#include "subprocess.h"
#include "support/lab_run.h"

namespace {

constexpr char kTitle[] = "priority-lab: what each set-up came to\n";

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A lab of the stand-in on one processor, three runs, in dir.
RunResult ThreeRuns(const Folder& state, const std::string& dir) {
  RunOptions options;
  options.environment = {"LAB_STAND_IN=vary",
                         "LAB_STAND_IN_STATE=" + state.path()};
  return RunProgram({PRIORITY_LAB, "-n", "3", "-o", dir, "--processors", "1",
                     "--nice", "10", "--policy", "batch", "--program",
                     LAB_STAND_IN, "--levels", LAB_STAND_IN},
                    options);
}

TEST(SummaryOfAFolder, IsWhatTheLabPrintedFirstAndKept) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab = ThreeRuns(state, dir);
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::string kept = ReadFile(dir + "/summary.txt");
  ASSERT_EQ(kept.rfind(kTitle, 0), 0u) << kept;
  EXPECT_NE(kept.find("Rose strictly in "), std::string::npos) << kept;
  // The verdicts printed first, then a blank line and the table; the
  // warnings kept under them are printed last, under the table.
  const std::size_t warnings = kept.find("\nwarnings:\n");
  ASSERT_NE(warnings, std::string::npos) << kept;  // three runs are too few
  const std::string verdicts = kept.substr(0, warnings);
  EXPECT_EQ(lab.out.substr(0, verdicts.size() + 1), verdicts + "\n") << lab.out;
  EXPECT_NE(kept.find("warning (runs)"), std::string::npos) << kept;
  EXPECT_NE(lab.out.rfind("\nwarning (runs)"), std::string::npos) << lab.out;
  const RunResult again = RunProgram({PRIORITY_LAB, "--summary", dir});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, kept);
  EXPECT_EQ(again.err, "");
}

// A lab ended before its end wrote no summary.txt: how often its runs rose
// is counted again from runs.tsv, as the verdict would say it.
TEST(SummaryOfAFolder, IsCountedFromRunsTsvWithoutSummaryTxt) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const RunResult lab = ThreeRuns(state, dir);
  ASSERT_EQ(lab.exitCode, 0) << lab.out << lab.err;
  const std::string kept = ReadFile(dir + "/summary.txt");
  ASSERT_EQ(unlink((dir + "/summary.txt").c_str()), 0);
  const RunResult again = RunProgram({PRIORITY_LAB, "--summary", dir});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out.rfind(kTitle, 0), 0u) << again.out;
  EXPECT_NE(again.out.find("recomputed from runs.tsv"), std::string::npos)
      << again.out;
  // Its sentence is the verdict's first, to the interval's end.
  const std::size_t at = again.out.find("  Rose strictly in ");
  ASSERT_NE(at, std::string::npos) << again.out;
  const std::string sentence =
      again.out.substr(at, again.out.find(')', at) + 1 - at);
  EXPECT_NE(kept.find(sentence), std::string::npos) << sentence << "\n" << kept;
}

// The text as one line: each line break and the indent after it a space.
std::string Joined(const std::string& text) {
  std::string joined;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\n') {
      joined += text[at];
      continue;
    }
    joined += ' ';
    while (at + 1 < text.size() && text[at + 1] == ' ') ++at;
  }
  return joined;
}

// The verdicts of a lab stopped in its second set-up's first run, its
// first finished with a run failed and its third never begun: each says
// so, kept and printed again as the finished lab's are.
TEST(SummaryOfAFolder, SaysWhatAStoppedLabCameTo) {
  Folder folder, state;
  const std::string dir = folder / "lab";
  const pid_t lab =
      StartLab(StandInLab(dir, 2, {"--nice", "10,15,19", "--order", "blocks"}),
               StandIn("fail-at=1,hang-at=3", state), folder / "out");
  ASSERT_GT(lab, 0);
  ASSERT_TRUE(AwaitWhileRunning(lab, state / "hanging"))
      << ReadFile(folder / "out");
  kill(lab, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(lab, &status, 0), lab);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::string kept = ReadFile(dir + "/summary.txt");
  const std::string printed = ReadFile(folder / "out");
  const std::string verdicts = kept.substr(0, kept.find("\nwarnings:\n"));
  EXPECT_NE(printed.find(verdicts), std::string::npos) << printed;
  const std::string said = Joined(kept);
  std::size_t from = 0;
  for (const std::string& expected :
       {std::string("p1-nice10-batch-"),
        std::string(" Rose strictly in 1 of 1 run read ("),
        std::string("; 1 of 2 runs failed, the first reports/p1-nice10-batch-"),
        std::string("p1-nice15-batch-"),
        std::string(
            " No run was read: none finished. Stopped: the run the stop "
            "ended is not counted. "),
        std::string("p1-nice19-batch-"),
        std::string(" Not run: the lab was stopped before it. ")}) {
    const std::size_t at = said.find(expected, from);
    EXPECT_NE(at, std::string::npos) << expected << "\nin:\n" << kept;
    if (at != std::string::npos) from = at + expected.size();
  }
  const RunResult again = RunProgram({PRIORITY_LAB, "--summary", dir});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, kept);
}

struct HostileCase {
  const char* name;
  // Makes what is at dir; returns the folder to ask for.
  std::string (*make)(const std::string& dir);
  std::string message;  // in the one line on standard error
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string WithSummary(const std::string& dir, const std::string& text) {
  mkdir(dir.c_str(), 0700);
  WriteText(dir + "/summary.txt", text);
  return dir;
}

const HostileCase kHostile[] = {
    {"Missing", [](const std::string& dir) { return dir + "/none"; },
     "/none: No such file or directory"},
    {"AFileNotAFolder",
     [](const std::string& dir) {
       WriteText(dir, "x\n");
       return dir;
     },
     ": Not a directory"},
    {"AFifoNotAFolder",
     [](const std::string& dir) {
       mkfifo(dir.c_str(), 0600);
       return dir;
     },
     ": Not a directory"},
    {"NoFileOfALab",
     [](const std::string& dir) {
       mkdir(dir.c_str(), 0700);
       return dir;
     },
     ": no summary.txt, and "},
    {"AnotherTitle",
     [](const std::string& dir) {
       return WithSummary(dir, "priority-lab: something else\n");
     },
     "/summary.txt: its first line is not \"priority-lab: what each set-up "
     "came to\": not the lab's summary"},
    {"Empty", [](const std::string& dir) { return WithSummary(dir, ""); },
     "/summary.txt: its first line is not"},
    {"CutShort",
     [](const std::string& dir) {
       return WithSummary(dir, std::string(kTitle) + "\nno end");
     },
     "/summary.txt: its last line is cut short"},
    {"ALineTooLong",
     [](const std::string& dir) {
       return WithSummary(dir,
                          std::string(kTitle) + std::string(100, 'x') + "\n");
     },
     "/summary.txt: line 2 is longer than 99 columns"},
    {"TerminalControls",
     [](const std::string& dir) {
       return WithSummary(dir, std::string(kTitle) + "\n  \x1b]0;owned\x07\n");
     },
     "/summary.txt: line 3 holds what the lab never writes: "
     "  \\x1b]0;owned\\x07"},
    {"ALinkInItsPlace",
     [](const std::string& dir) {
       mkdir(dir.c_str(), 0700);
       WriteText(dir + "/real.txt", std::string(kTitle));
       symlink("real.txt", (dir + "/summary.txt").c_str());
       return dir;
     },
     "/summary.txt: Too many levels of symbolic links"},
    {"AFifoInItsPlace",
     [](const std::string& dir) {
       mkdir(dir.c_str(), 0700);
       mkfifo((dir + "/summary.txt").c_str(), 0600);
       return dir;
     },
     "/summary.txt: not a regular file"},
    {"LongerThanAnyLabWrites",
     [](const std::string& dir) {
       WithSummary(dir, kTitle);
       // Sparse: past the bound without writing it.
       EXPECT_EQ(truncate((dir + "/summary.txt").c_str(), (8 << 20) + 1), 0);
       return dir;
     },
     "/summary.txt: longer than any lab writes"},
    {"ANameThatSteersTheTerminal",
     [](const std::string& dir) { return dir + "/\x1b[2J\nx"; },
     "/\\x1b[2J\\nx: No such file or directory"},
};

class SummaryOfAHostileFolder : public ::testing::TestWithParam<HostileCase> {};

TEST_P(SummaryOfAHostileFolder, IsRefusedSayingWhy) {
  const HostileCase& c = GetParam();
  Folder folder;
  const std::string dir = c.make(folder / "lab");
  const RunResult run = RunProgram({PRIORITY_LAB, "--summary", dir});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("priority-lab: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  // One line, nothing raw of what the folder holds or is named.
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Folders, SummaryOfAHostileFolder,
                         ::testing::ValuesIn(kHostile), CaseName());

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class SummaryUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(SummaryUsage, IsAUsageError) {
  const UsageCase& c = GetParam();
  std::vector<std::string> argv = {PRIORITY_LAB};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const RunResult run = RunProgram(argv);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("priority-lab: " + c.message), std::string::npos)
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryUsage,
    ::testing::Values(
        UsageCase{"WithRuns",
                  {"--summary", "d", "-n", "3"},
                  "--summary runs no lab and takes no -n"},
        UsageCase{"WithAnOutput",
                  {"--summary", "d", "-o", "x"},
                  "--summary runs no lab and takes no -o"},
        UsageCase{"WithCompare",
                  {"--summary", "d", "--compare", "a", "b"},
                  "--summary and --compare are two commands"},
        UsageCase{
            "AnOperand", {"--summary", "d", "e"}, "unexpected argument e"},
        UsageCase{"NoFolder", {"--summary="}, "--summary needs a folder"}),
    CaseName());

}  // namespace
