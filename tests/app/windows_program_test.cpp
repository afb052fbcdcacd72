// The Windows program on the real API, run as a user runs it: a console
// program whose C runtime writes text mode, so every line ends with CR LF.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "report_expect.h"
#include "subprocess_windows.h"

namespace {

void ExpectFullReport(const RunResult& run, const char* className) {
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const Report report = ParseOrFail(run.out);
  EXPECT_TRUE(report.crLf);
  EXPECT_EQ(report.refusalMessages, 0);
  EXPECT_EQ(report.entries.size(), 65535u);
  EXPECT_EQ(TotalOf(report), 65535);
  EXPECT_EQ(report.className, className);

  // Listing, separator and its empty line, seven tallies: each ended by
  // CR LF, and no line break at all after the class.
  std::size_t crLf = 0, bareLf = 0;
  for (std::size_t at = run.out.find('\n'); at != std::string::npos;
       at = run.out.find('\n', at + 1)) {
    (at > 0 && run.out[at - 1] == '\r' ? crLf : bareLf) += 1;
  }
  EXPECT_EQ(crLf, 65535u + 2 + 7);
  EXPECT_EQ(bareLf, 0u);
  const std::string ending = std::string(" runs ") +
                             std::to_string(report.tallies[6]) + "\r\n" +
                             className;
  ASSERT_GE(run.out.size(), ending.size());
  EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending);
  EXPECT_NE(run.out.find("\r\n********************************\r\n\r\n"
                         "thread[0] with priority THREAD_PRIORITY_ABOVE_NORMAL "
                         "runs "),
            std::string::npos);
}

TEST(WindowsProgram, FullRunPrintsTheWholeReportWithCrLfLineEnds) {
  ExpectFullReport(RunProgram({PRIORITY_TRACE_PROGRAM}),
                   "NORMAL_PRIORITY_CLASS");
}

TEST(WindowsProgram, ArgumentsAreIgnored) {
  ExpectFullReport(RunProgram({PRIORITY_TRACE_PROGRAM, "--help", "-x", "42"}),
                   "NORMAL_PRIORITY_CLASS");
}

struct ClassCase {
  DWORD value;
  const char* text;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.text; }

class WindowsClasses : public ::testing::TestWithParam<ClassCase> {};

// The class is the process's own, asked of the real API.
TEST_P(WindowsClasses, AreNamedForAProcessStartedInThem) {
  ExpectFullReport(
      RunProgramInClass({PRIORITY_TRACE_PROGRAM}, GetParam().value),
      GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, WindowsClasses,
    ::testing::Values(
        ClassCase{IDLE_PRIORITY_CLASS, "IDLE_PRIORITY_CLASS"},
        ClassCase{BELOW_NORMAL_PRIORITY_CLASS, "BELOW_NORMAL_PRIORITY_CLASS"},
        ClassCase{NORMAL_PRIORITY_CLASS, "NORMAL_PRIORITY_CLASS"},
        ClassCase{ABOVE_NORMAL_PRIORITY_CLASS, "ABOVE_NORMAL_PRIORITY_CLASS"},
        ClassCase{HIGH_PRIORITY_CLASS, "HIGH_PRIORITY_CLASS"},
        ClassCase{REALTIME_PRIORITY_CLASS, "REALTIME_PRIORITY_CLASS"}),
    [](const auto& info) { return std::string(info.param.text); });

}  // namespace
