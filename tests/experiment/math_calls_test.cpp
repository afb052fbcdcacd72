// SPDX-License-Identifier: MIT
// Every pass of the real program makes its three calls at run time.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "report_expect.h"
#include "sanitizer_runtimes.h"
#include "subprocess.h"

namespace {

TEST(MathCalls, AThousandOfEachPerSliceInAFullRun) {
  char path[] = "/tmp/pt-math-calls-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);

  RunOptions options;
  options.environment = {
      "LD_PRELOAD=" + SanitizerRuntimes() + MATH_CALL_COUNTER,
      std::string("MATH_CALL_COUNT_FILE=") + path};
  const RunResult run = RunProgram({PRIORITY_TRACE_PROGRAM}, options);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Report report = ParseOrFail(run.out);

  std::map<std::string, unsigned long long> counts;
  std::ifstream in(path);
  std::string name;
  unsigned long long count = 0;
  while (in >> name >> count) counts[name] = count;
  unlink(path);

  // Every worker ran, so besides the appends each of the six that did not
  // make the last one had one more slice before finding the log full.
  ASSERT_EQ(report.entries.size(), 65535u);
  const unsigned long long slices = 65535 + 6;
  EXPECT_EQ(counts["log"], 1000 * slices);
  EXPECT_EQ(counts["exp"], 1000 * slices);
  EXPECT_EQ(counts["log10"], 1000 * slices);
}

}  // namespace
