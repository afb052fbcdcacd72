// SPDX-License-Identifier: MIT
// A run whose workers could not all be made, on the real system: the report
// as always, then one line on standard error, and the run fails. On Linux an
// account out of processes; on Windows, under Wine, the program's own objects
// in an image that asks of each thread more stack than the address space
// has room for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "line_ends.h"
#include "report_expect.h"
#include "report_oracle.h"
#include "subprocess.h"
#ifndef _WIN32
#include "privilege.h"
#endif

namespace {

struct CreationFailure {
  int notCreated = -1;  // -1: the line is not there
  std::string reason;
};

CreationFailure ExpectFailedRun(const RunResult& run) {
  EXPECT_EQ(run.exitCode, 1);
  CreationFailure failure;
  for (int count = 1; count <= kLevels; ++count) {
    const std::string start = OracleCreationFailure(count, "");
    if (run.err.size() >= start.size() + kLineEnd.size() &&
        run.err.compare(0, start.size(), start) == 0 &&
        run.err.compare(run.err.size() - kLineEnd.size(), kLineEnd.size(),
                        kLineEnd) == 0) {
      failure.notCreated = count;
      failure.reason = run.err.substr(
          start.size(), run.err.size() - start.size() - kLineEnd.size());
    }
  }
  EXPECT_NE(failure.notCreated, -1) << run.err;
  EXPECT_EQ(failure.reason.find('\n'), std::string::npos) << run.err;

  // The report is whole: a level left out has no entries, and any worker
  // that was made filled the log.
  const Report report = ParseOrFail(run.out);
  const auto empty =
      std::count(report.tallies.begin(), report.tallies.end(), 0);
  EXPECT_GE(empty, failure.notCreated);
  EXPECT_EQ(TotalOf(report), failure.notCreated == kLevels ? 0 : 65535);
  EXPECT_EQ(report.className, "NORMAL_PRIORITY_CLASS");
  return failure;
}

#ifndef _WIN32
// Root's processes are not held to the limit, so root runs the program as an
// account of its own; any other account is over it already.
TEST(CreationFailure, AnAccountOutOfProcessesFailsTheRun) {
  std::vector<std::string> command = {PRIORITY_TRACE_PROGRAM};
  if (RunningAsRoot()) {
    command = AsOrdinaryAccount(command, AccountOfItsOwn());
  }
  command.insert(command.begin(), {"prlimit", "--nproc=1"});
  // The leak check would need a thread of its own, which the limit refuses.
  const CreationFailure failure =
      ExpectFailedRun(RunProgram(command, WithoutLeakCheck()));
  EXPECT_EQ(failure.notCreated, kLevels);
  EXPECT_EQ(failure.reason, "Resource temporarily unavailable");
}
#else
TEST(CreationFailure, ThreadsTooLargeForTheAddressSpaceFailTheRun) {
  const CreationFailure failure =
      ExpectFailedRun(RunProgram({PRIORITY_TRACE_HUGE_STACKS_PROGRAM}));
  EXPECT_FALSE(failure.reason.empty());
}
#endif

}  // namespace
