// SPDX-License-Identifier: MIT
// The idle level's share is tiny; it must still reach the processor within a
// run's work after losing it early, or that level shows no entries at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "privilege.h"
#include "quiet_processor.h"
#include "subprocess.h"

namespace {

struct TurnCase {
  const char* name;
  bool ordinaryAccount;
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class IdleTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(IdleTurn, AThreadCutOffEarlyGetsTheProcessorBackWithinARun) {
  // The probe counts work, not time, so that other tasks on the processor
  // stretch the wait and the work alike: any of the test's own will do, the
  // idlest best.
  const std::string cpu = std::to_string(QuietestProcessors(1).at(0));
  std::vector<std::string> command = {"taskset", "-c", cpu, IDLE_TURN_PROBE};
  if (GetParam().ordinaryAccount) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs root to become nobody";
    command = AsOrdinaryAccount(command);
  }
  const RunResult run = RunProgram(command);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("back after ", 0), 0u) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, IdleTurn,
                         ::testing::Values(TurnCase{"AsInvoked", false},
                                           TurnCase{"OrdinaryAccount", true}),
                         CaseName());

}  // namespace
