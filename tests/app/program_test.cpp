// SPDX-License-Identifier: MIT
// The real program, run as a user runs it: natively, and the Windows build
// on the real API under Wine.
#include <gtest/gtest.h>

#include <string>

#include "levels_oracle.h"
#include "line_ends.h"
#include "report_expect.h"
#include "report_oracle.h"
#include "subprocess.h"

namespace {

TEST(Program, FullRunPrintsTheWholeTraceTallyAndClass) {
  ExpectFullReport(RunProgram({PRIORITY_TRACE_PROGRAM}));
}

TEST(Program, ArgumentsAreIgnored) {
  ExpectFullReport(RunProgram({PRIORITY_TRACE_PROGRAM, "--help", "-x", "42"}));
}

TEST(Program, ListingFollowsTheRunLogLineByLine) {
  const RunResult run = RunProgram({PRIORITY_TRACE_PROGRAM});
  const Report report = ParseOrFail(run.out);
  std::string expected;
  for (std::uint8_t e : report.entries) {
    expected += OracleListingLine(e) + kLineEnd;
  }
  ASSERT_GE(run.out.size(), expected.size());
  EXPECT_TRUE(run.out.compare(0, expected.size(), expected) == 0);
  const std::string separator = kOracleSeparator + kLineEnd + kLineEnd;
  EXPECT_EQ(run.out.compare(expected.size(), separator.size(), separator), 0);
}

}  // namespace
