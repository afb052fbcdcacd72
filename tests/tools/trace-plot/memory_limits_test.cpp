// SPDX-License-Identifier: MIT
// trace-plot under limits of address space: out of memory is one line and
// exit status 1 in every mode, never an abort, and an earlier picture stays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "read_file.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

// Out of memory, in every mode: one line, exit status 1, and an earlier
// picture untouched. The limit of address space lies between the least that
// lets the program start (its usage text) and the least that the case needs,
// both found by halving; FULL/ stands for a full run's report, PACKED/ for
// the same compressed (gzip), as priority-lab --keep gz keeps one.
struct MemoryCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class OutOfMemory : public ::testing::TestWithParam<MemoryCase> {};

// The least limit, in KiB, under which the command ends with 0, or 0 where
// not even 1 GiB will do.
long LeastMemory(const std::vector<std::string>& command) {
  const auto fits = [&](long kib) {
    std::vector<std::string> limited = {"prlimit",
                                        "--as=" + std::to_string(kib * 1024)};
    limited.insert(limited.end(), command.begin(), command.end());
    return RunProgram(limited).exitCode == 0;
  };
  long low = 1024, high = 1024 * 1024;
  if (!fits(high)) return 0;
  while (high - low > 4) {
    const long middle = (low + high) / 2;
    (fits(middle) ? high : low) = middle;
  }
  return high;
}

// The large report of a Windows run, unpacked as the folder's full.txt,
// and as it is as packed.txt.gz.
bool UnpackFullReport(const Folder& folder) {
  RunOptions unpack;
  unpack.stdoutPath = folder / "full.txt";
  Write(folder / "packed.txt.gz",
        ReadFile(TRACE_PLOT_FIXTURES "/windows-run.txt.gz"));
  return RunProgram({"gzip", "-dc", TRACE_PLOT_FIXTURES "/windows-run.txt.gz"},
                    unpack)
             .exitCode == 0;
}

// The file a FULL/ or PACKED/ stands for; "" for any other argument.
std::string Report(const Folder& folder, const std::string& arg) {
  if (arg == "FULL/") return folder / "full.txt";
  if (arg == "PACKED/") return folder / "packed.txt.gz";
  return "";
}

// What trace-plot needs to start with the command's arguments: the least
// limit under which it answers -h with them, so that their room on the
// stack counts (below it, the C++ runtime cannot set aside its memory for
// exceptions, and a run short of memory aborts); 0 where it does not start
// in 1 GiB of address space.
long StartingMemory(std::vector<std::string> command) {
  command.insert(command.begin() + 1, "-h");
  return LeastMemory(command);
}

TEST_P(OutOfMemory, IsOneLineAndExitStatusOne) {
  Folder folder;
  ASSERT_TRUE(UnpackFullReport(folder));
  std::vector<std::string> command = {TRACE_PLOT};
  for (std::string arg : GetParam().args) {
    if (!Report(folder, arg).empty()) arg = Report(folder, arg);
    command.push_back(InFolder(folder, arg));
  }
  const long starts = StartingMemory(command);
  if (starts == 0) {
    GTEST_SKIP() << "the program does not start in 1 GiB of address space "
                    "(a sanitizer's build reserves more)";
  }
  Write(folder / "out.svg", "earlier");
  const long needs = LeastMemory(command);
  ASSERT_GT(needs - starts, 64) << starts << " KiB to start, " << needs;
  Write(folder / "out.svg", "earlier");
  std::vector<std::string> limited = {
      "prlimit", "--as=" + std::to_string((starts + needs) / 2 * 1024)};
  limited.insert(limited.end(), command.begin(), command.end());
  const RunResult run = RunProgram(limited);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "trace-plot: out of memory\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(folder / "out.svg"), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OutOfMemory,
    ::testing::Values(
        MemoryCase{"PictureToAFile", {"FULL/", "-o", "FOLDER/out.svg"}},
        MemoryCase{"PictureToStandardOutput", {"FULL/"}},
        MemoryCase{"Stats", {"--stats", "FULL/"}},
        MemoryCase{"Summary", {"--summary", "FULL/", "FULL/"}},
        MemoryCase{"SummaryWithAModel",
                   {"--summary", "--model",
                    TRACE_PLOT_FIXTURES "/levels-root-nice0.tsv", "FULL/"}},
        MemoryCase{"StatsOfACompressedReport", {"--stats", "PACKED/"}},
        MemoryCase{"SummaryOfCompressedReports",
                   {"--summary", "PACKED/", "FULL/", "PACKED/"}}),
    CaseName());

// Over forty reports, at every address-space limit from where the program
// starts to where it no longer runs short: a success, or exit status 1 with
// the one line, never an abort, in every mode.
TEST_P(OutOfMemory, IsOneLineAtEveryLimitOverManyReports) {
  Folder folder;
  ASSERT_TRUE(UnpackFullReport(folder));
  std::vector<std::string> command = {TRACE_PLOT};
  int made = 0;
  for (std::string arg : GetParam().args) {
    const std::string report = Report(folder, arg);
    if (report.empty()) {
      command.push_back(InFolder(folder, arg));
      continue;
    }
    for (int i = 0; i < 40; ++i) {
      const std::string name = folder / ("r" + std::to_string(made++) + ".txt");
      ASSERT_EQ(link(report.c_str(), name.c_str()), 0);
      command.push_back(name);
    }
  }
  const long starts = StartingMemory(command);
  if (starts == 0) {
    GTEST_SKIP() << "the program does not start in 1 GiB of address space "
                    "(a sanitizer's build reserves more)";
  }
  const long needs = LeastMemory(command);
  ASSERT_GT(needs, starts);
  int failed = 0;
  int succeeded = 0;
  constexpr int kSteps = 16;
  for (int step = 0; step <= kSteps; ++step) {
    const long kib = starts + (needs + 2048 - starts) * step / kSteps;
    std::vector<std::string> limited = {"prlimit",
                                        "--as=" + std::to_string(kib * 1024)};
    limited.insert(limited.end(), command.begin(), command.end());
    const RunResult run = RunProgram(limited);
    if (run.exitCode == 0) {
      EXPECT_EQ(run.err, "") << kib << " KiB";
      ++succeeded;
    } else {
      EXPECT_EQ(run.exitCode, 1) << kib << " KiB: " << run.err;
      EXPECT_EQ(run.err, "trace-plot: out of memory\n") << kib << " KiB";
      ++failed;
    }
  }
  // The sweep crossed the limit: some runs ran short, some did not.
  EXPECT_GT(failed, 0);
  EXPECT_GT(succeeded, 0);
}

}  // namespace
