// SPDX-License-Identifier: MIT
// trace-plot's line of progress over a slow reading: shown on a terminal
// and cleared, never in a pipe or a file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "folder.h"
#include "read_file.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

// Reading that takes more than two seconds: the first report comes through
// a FIFO whose writer waits 2.5 s, then two more follow at once.
std::string SlowReading(const Folder& folder, const std::string& redirect) {
  const std::string good = Fixture("good-few-entries.txt");
  const std::string script = folder / "slow.sh";
  std::ofstream(script) << "cd '" << folder.path()
                        << "' && rm -f slow && mkfifo slow || exit 9\n"
                        << "{ sleep 2.5; cat '" << good << "' > slow; } &\n"
                        << "'" << TRACE_PLOT << "' --summary slow '" << good
                        << "' '" << good << "' " << redirect << "\n";
  return script;
}

TEST(TracePlotProgress, NothingOfItInAPipe) {
  Folder folder;
  const RunResult run = RunProgram({"sh", SlowReading(folder, "")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("3 reports;", 0), 0u) << run.out;
  const RunResult toFile =
      RunProgram({"sh", SlowReading(folder, "2>" + folder / "err")});
  ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
  EXPECT_EQ(ReadFile(folder / "err"), "");
}

// On a terminal (script(1) gives the program one) the line shows, is
// rewritten in place and is cleared before the table is printed.
TEST(TracePlotProgress, ShownOnATerminalAndClearedAtTheEnd) {
  if (RunProgram({"sh", "-c", "command -v script"}).exitCode != 0) {
    GTEST_SKIP() << "needs script (Debian: bsdutils)";
  }
  Folder folder;
  const RunResult run = RunProgram(
      {"script", "-qefc", "sh " + SlowReading(folder, ""), "/dev/null"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Each showing returns to the line's start and clears it first.
  const std::string shown = "\r\033[Kreports 1 of 3";
  const std::size_t at = run.out.find(shown);
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string cleared = "\r\033[K";
  EXPECT_EQ(run.out.substr(at + shown.size(), cleared.size() + 10),
            cleared + "3 reports;")
      << run.out;
}

}  // namespace
