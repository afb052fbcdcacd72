// The real program, run as a user runs it.
#include <gtest/gtest.h>

#include <string>

#include "report_expect.h"
#include "subprocess.h"

namespace {

const std::string kSeparator = "********************************\n\n";

void ExpectFullReport(const RunResult& run) {
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const Report report = ParseOrFail(run.out);
  EXPECT_EQ(report.refusalMessages, 0);
  EXPECT_EQ(report.entries.size(), 65535u);
  EXPECT_EQ(TotalOf(report), 65535);
  EXPECT_EQ(report.className, "NORMAL_PRIORITY_CLASS");

  // The exact bytes around the seams, beside what the reader checked.
  ASSERT_GE(run.out.size(), kSeparator.size());
  const size_t separator = run.out.find(kSeparator);
  ASSERT_NE(separator, std::string::npos);
  const std::string firstTally =
      "thread[0] with priority THREAD_PRIORITY_ABOVE_NORMAL runs ";
  EXPECT_EQ(run.out.compare(separator + kSeparator.size(), firstTally.size(),
                            firstTally),
            0);
  const std::string ending = "\nNORMAL_PRIORITY_CLASS";
  EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending);
}

TEST(Program, FullRunPrintsTheWholeTraceTallyAndClass) {
  ExpectFullReport(RunProgram({PRIORITY_TRACE_PROGRAM}));
}

TEST(Program, ArgumentsAreIgnored) {
  ExpectFullReport(RunProgram({PRIORITY_TRACE_PROGRAM, "--help", "-x", "42"}));
}

TEST(Program, ListingFollowsTheRunLogLineByLine) {
  const RunResult run = RunProgram({PRIORITY_TRACE_PROGRAM});
  const Report report = ParseOrFail(run.out);
  const char* const names[kLevelCount] = {
      "THREAD_PRIORITY_ABOVE_NORMAL", "THREAD_PRIORITY_BELOW_NORMAL",
      "THREAD_PRIORITY_HIGHEST",      "THREAD_PRIORITY_IDLE",
      "THREAD_PRIORITY_LOWEST",       "THREAD_PRIORITY_NORMAL",
      "THREAD_PRIORITY_TIME_CRITICAL"};
  std::string expected;
  for (std::uint8_t e : report.entries) {
    expected +=
        "thread[" + std::to_string(e) + "] with priority " + names[e] + "\n";
  }
  ASSERT_GE(run.out.size(), expected.size());
  EXPECT_TRUE(run.out.compare(0, expected.size(), expected) == 0);
  EXPECT_EQ(run.out.compare(expected.size(), kSeparator.size(), kSeparator), 0);
}

}  // namespace
