// SPDX-License-Identifier: MIT
// How far a process may take its threads, decided from what the system says
// of it: every kind of process, without needing to be one.
#include "platform/linux/scheduling_limits.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>

#include "case_name.h"

namespace {

struct LimitsCase {
  const char* name;
  SchedulingFacts facts;
  SchedulingLimits expected;
};

void PrintTo(const LimitsCase& c, std::ostream* os) { *os << c.name; }

class Decision : public ::testing::TestWithParam<LimitsCase> {};

TEST_P(Decision, LimitsFollowPolicyPrivilegeAndResourceLimits) {
  const SchedulingLimits limits = DecideSchedulingLimits(&GetParam().facts);
  EXPECT_EQ(limits.policy, GetParam().expected.policy);
  EXPECT_EQ(limits.own, GetParam().expected.own);
  EXPECT_EQ(limits.best, GetParam().expected.best);
}

const int O = SCHED_OTHER;
const int B = SCHED_BATCH;
const int I = SCHED_IDLE;
const int F = SCHED_FIFO;
const int R = SCHED_RR;
const int kResetOnFork = SCHED_RESET_ON_FORK;
const rlim_t kNone = RLIM_INFINITY;

// readable, policy, nice, real-time priority, CAP_SYS_NICE, RLIMIT_NICE,
// RLIMIT_RTPRIO  ->  policy, own, best
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Processes, Decision,
    ::testing::Values(
        LimitsCase{"RootAtNice0", {true, O, 0, 0, true, 0, 0}, {O, 0, -20}},
        LimitsCase{"RootAtNice10", {true, O, 10, 0, true, 0, 0}, {O, 10, -20}},
        LimitsCase{"OrdinaryAtNice0", {true, O, 0, 0, false, 0, 0}, {O, 0, 0}},
        LimitsCase{"OrdinaryAtNice10", {true, O, 10, 0, false, 0, 0}, {O, 10, 10}},
        // RLIMIT_NICE holds 20 - nice for the most urgent nice it allows.
        LimitsCase{"NiceLimit25AllowsNiceMinus5", {true, O, 0, 0, false, 25, 0}, {O, 0, -5}},
        LimitsCase{"NiceLimit20AllowsNice0", {true, O, 10, 0, false, 20, 0}, {O, 10, 0}},
        LimitsCase{"NiceLimitBelowOwnKeepsOwn", {true, O, 0, 0, false, 5, 0}, {O, 0, 0}},
        LimitsCase{"NoNiceLimitAllowsAll", {true, O, 0, 0, false, kNone, 0}, {O, 0, -20}},
        LimitsCase{"HugeNiceLimitAllowsAll", {true, O, 0, 0, false, 1000, 0}, {O, 0, -20}},
        LimitsCase{"BatchOrdinary", {true, B, 0, 0, false, 0, 0}, {B, 0, 0}},
        // An idle process may leave SCHED_IDLE only as far as its limit.
        LimitsCase{"IdleRootMayLeave", {true, I, 0, 0, true, 0, 0}, {I, 0, -20}},
        LimitsCase{"IdleOrdinaryMayNotLeave", {true, I, 0, 0, false, 0, 0}, {I, 0, 20}},
        LimitsCase{"IdleOrdinaryWithNiceLimit", {true, I, 0, 0, false, 10, 0}, {I, 0, 10}},
        // Real-time: RLIMIT_RTPRIO is the ceiling without privilege, but
        // never below what the process has.
        LimitsCase{"FifoRoot", {true, F, 0, 10, true, 0, 0}, {F, 10, 99}},
        LimitsCase{"FifoOrdinaryNoLimit", {true, F, 0, 20, false, 0, 0}, {F, 20, 20}},
        LimitsCase{"FifoOrdinaryLimitAbove", {true, F, 0, 20, false, 0, 30}, {F, 20, 30}},
        LimitsCase{"RoundRobinOrdinaryUnlimited", {true, R, 0, 5, false, 0, kNone}, {R, 5, 99}},
        // The reset-on-fork flag is no policy of its own.
        LimitsCase{"ResetOnForkFifo", {true, F | kResetOnFork, 0, 10, true, 0, 0}, {F, 10, 99}},
        LimitsCase{"ResetOnForkBatch", {true, B | kResetOnFork, 0, 0, false, 0, 0}, {B, 0, 0}},
        // Unreadable, it counts as an ordinary process at nice 0.
        LimitsCase{"UnreadableOrdinary", {false, F, 7, 50, false, 0, 0}, {O, 0, 0}},
        LimitsCase{"UnreadableRoot", {false, F, 7, 50, true, 0, 0}, {O, 0, -20}}),
    CaseName());
// clang-format on

TEST(Policies, RealtimeWithOrWithoutTheResetFlag) {
  EXPECT_TRUE(IsRealtimePolicy(SCHED_FIFO));
  EXPECT_TRUE(IsRealtimePolicy(SCHED_RR | SCHED_RESET_ON_FORK));
  EXPECT_FALSE(IsRealtimePolicy(SCHED_OTHER));
  EXPECT_FALSE(IsRealtimePolicy(SCHED_IDLE | SCHED_RESET_ON_FORK));
  EXPECT_EQ(BasePolicy(SCHED_BATCH | SCHED_RESET_ON_FORK), SCHED_BATCH);
}

}  // namespace
