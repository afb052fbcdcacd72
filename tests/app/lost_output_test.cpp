// SPDX-License-Identifier: MIT
// A report that cannot be written must not end with success: on Linux and,
// under Wine, on Windows, whose C runtime ends the error line with CR LF.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "line_ends.h"
#include "subprocess.h"

namespace {

struct LostOutput {
  const char* name;
  RunOptions options;
  const char* message;
};

void PrintTo(const LostOutput& c, std::ostream* os) { *os << c.name; }

class ProgramLosesOutput : public ::testing::TestWithParam<LostOutput> {};

TEST_P(ProgramLosesOutput, FailsWithOneLineOnStandardError) {
  const RunResult run =
      RunProgram({PRIORITY_TRACE_PROGRAM}, GetParam().options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, GetParam().message + kLineEnd);
}

RunOptions ToFile(const char* path) {
  RunOptions options;
  options.stdoutPath = path;
  return options;
}

RunOptions Closed() {
  RunOptions options;
  options.closeStdout = true;
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramLosesOutput,
    ::testing::Values(
        LostOutput{"DiskFull", ToFile("/dev/full"),
                   "priority-trace: write error: No space left on device"},
        LostOutput{"StdoutClosed", Closed(),
                   "priority-trace: write error: Bad file descriptor"}),
    CaseName());

}  // namespace
