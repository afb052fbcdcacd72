// SPDX-License-Identifier: MIT
// A report written on Windows, with CR LF line ends, reads as its LF twin.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "folder.h"
#include "line_ends.h"
#include "read_file.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

// A report written on Windows reads as its LF twin: the same picture and
// the same figures.
void ExpectTwinsReadAlike(const std::string& lf, const std::string& crLf) {
  Folder folder;
  ASSERT_NE(lf, crLf);
  { std::ofstream(folder / "lf.txt", std::ios::binary) << lf; }
  { std::ofstream(folder / "crlf.txt", std::ios::binary) << crLf; }
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, {"--stats"}, {"--summary"}}) {
    std::vector<std::string> command = {TRACE_PLOT};
    command.insert(command.end(), mode.begin(), mode.end());
    RunOptions fromLf, fromCrLf;
    fromLf.stdinPath = folder / "lf.txt";
    fromCrLf.stdinPath = folder / "crlf.txt";
    const RunResult a = RunProgram(command, fromLf);
    const RunResult b = RunProgram(command, fromCrLf);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_FALSE(b.out.empty());
    EXPECT_EQ(a.out, b.out);
  }
}

TEST(TracePlot, ReadsAHandMadeCrLfReportAsItsLfTwin) {
  const std::string lf = ReadFile(Fixture("good-few-entries.txt"));
  ExpectTwinsReadAlike(lf, WithCrLf(lf));
}

// Written by the Windows build under Wine, on one processor.
TEST(TracePlot, ReadsARealWindowsReportAsItsLfTwin) {
  Folder folder;
  RunOptions unpack;
  unpack.stdoutPath = folder / "windows.txt";
  ASSERT_EQ(RunProgram({"gzip", "-dc", Fixture("windows-run.txt.gz")}, unpack)
                .exitCode,
            0);
  const std::string crLf = ReadFile(folder / "windows.txt");
  ExpectTwinsReadAlike(WithLf(crLf), crLf);
  const RunResult summary =
      RunProgram({TRACE_PLOT, "--summary", folder / "windows.txt"});
  EXPECT_EQ(summary.out.substr(0, summary.out.find('\n')),
            "1 reports; tallies rose strictly with the level in 0; every "
            "level ran in 1");
}

}  // namespace
