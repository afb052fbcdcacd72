// SPDX-License-Identifier: MIT
// Output that trace-plot loses, to a full disk or a closed standard output:
// one line and exit status 1, in every mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

TEST(Usage, ALostUsageTextIsAWriteError) {
  RunOptions toFull;
  toFull.stdoutPath = "/dev/full";
  const RunResult run = RunProgram({TRACE_PLOT, "-h"}, toFull);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "trace-plot: write error: No space left on device\n");
}

// Output that is lost ends with one line and exit status 1, in every mode.
struct LostOutput {
  const char* name;
  std::vector<std::string> args;
  RunOptions options;
  const char* err;
};

void PrintTo(const LostOutput& c, std::ostream* os) { *os << c.name; }

class TracePlotLosesOutput : public ::testing::TestWithParam<LostOutput> {};

TEST_P(TracePlotLosesOutput, FailsWithOneLine) {
  std::vector<std::string> command = {TRACE_PLOT};
  command.insert(command.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult run = RunProgram(command, GetParam().options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, GetParam().err);
}

RunOptions ToFull() {
  RunOptions options;
  options.stdoutPath = "/dev/full";
  return options;
}

RunOptions StdoutClosed() {
  RunOptions options;
  options.closeStdout = true;
  return options;
}

const char kFull[] = "trace-plot: write error: No space left on device\n";
const char kClosed[] = "trace-plot: write error: Bad file descriptor\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, TracePlotLosesOutput,
    ::testing::Values(
        LostOutput{"PictureToAFullDisk", {kGood}, ToFull(), kFull},
        LostOutput{"PictureToAClosedOutput", {kGood}, StdoutClosed(), kClosed},
        LostOutput{"StatsToAFullDisk", {"--stats", kGood}, ToFull(), kFull},
        LostOutput{"StatsToAClosedOutput",
                   {"--stats", kGood},
                   StdoutClosed(),
                   kClosed},
        LostOutput{"SummaryToAFullDisk", {"--summary", kGood}, ToFull(), kFull},
        LostOutput{"SummaryToAClosedOutput",
                   {"--summary", kGood},
                   StdoutClosed(),
                   kClosed},
        LostOutput{"UsageToAClosedOutput", {"--help"}, StdoutClosed(), kClosed},
        LostOutput{"PictureToAFullDevice",
                   {kGood, "-o", "/dev/full"},
                   {},
                   "trace-plot: /dev/full: No space left on device\n"}),
    CaseName());

}  // namespace
