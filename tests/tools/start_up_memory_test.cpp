// SPDX-License-Identifier: MIT
// Each tool under every limit of address space from the least that lets
// the system load it to the least that lets it answer: an answer, or
// "NAME: out of memory" and exit status 1, never an abort. Near the bottom
// the C++ runtime finds no room for its own spare memory, and before the
// tools set some aside their first std::bad_alloc ended in SIGABRT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "subprocess.h"

namespace {

struct StartCase {
  const char* name;
  const char* tool;  // as its messages begin
  std::vector<std::string> command;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

RunResult UnderLimit(const std::vector<std::string>& command, long kib) {
  std::vector<std::string> limited = {"prlimit",
                                      "--as=" + std::to_string(kib * 1024)};
  limited.insert(limited.end(), command.begin(), command.end());
  return RunProgram(limited);
}

// The least limit in KiB at which holds(run) is true, between low (false)
// and high (true), to 4 KiB.
template <typename Holds>
long Least(const std::vector<std::string>& command, long low, long high,
           Holds holds) {
  while (high - low > 4) {
    const long middle = (low + high) / 2;
    (holds(UnderLimit(command, middle)) ? high : low) = middle;
  }
  return high;
}

class StartingMemory : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartingMemory, IsAnAnswerOrOneLineAtEveryLimit) {
  const StartCase& c = GetParam();
  constexpr long kMost = 1024 * 1024;
  if (UnderLimit(c.command, kMost).exitCode != 0) {
    GTEST_SKIP() << c.tool
                 << " does not start in 1 GiB of address space (a "
                    "sanitizer's build reserves more)";
  }
  // 127: the system could not load the program, before any of its code.
  const long loads = Least(c.command, 1024, kMost, [](const RunResult& run) {
    return run.exitCode != 127;
  });
  const long answers = Least(c.command, loads, kMost, [](const RunResult& run) {
    return run.exitCode == 0;
  });
  const std::string message = std::string(c.tool) + ": out of memory\n";
  int toldShort = 0;
  for (long kib = loads; kib <= answers; kib += 4) {
    const RunResult run = UnderLimit(c.command, kib);
    if (run.exitCode == 0) continue;
    // Below the first limit the tool answers at, the system's loader may
    // still fail to map a library (127), or die on a failed allocation of
    // its own (glibc's ld.so does, in init_tls): no code of the tool ran.
    if (toldShort == 0 &&
        (run.exitCode == 127 || (run.exitCode == -1 && run.err.empty()))) {
      continue;
    }
    ++toldShort;
    ASSERT_EQ(run.exitCode, 1) << kib << " KiB: " << run.err;
    ASSERT_EQ(run.err, message) << kib << " KiB";
  }
  // The band between loading and answering was crossed, not skipped.
  EXPECT_GT(toldShort, 0) << "loads at " << loads << " KiB, answers at "
                          << answers;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, StartingMemory,
    ::testing::Values(
        StartCase{"TracePlot", "trace-plot", {TRACE_PLOT, "-h"}},
        StartCase{"PriorityLevels", "priority-levels", {PRIORITY_LEVELS, "-h"}},
        StartCase{"PriorityLab", "priority-lab", {PRIORITY_LAB, "-h"}}),
    CaseName());

}  // namespace
