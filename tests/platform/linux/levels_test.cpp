// Where the seven levels land for each kind of room a process may have.
#include "platform/linux/levels.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <array>
#include <string>

namespace {

using Values = std::array<int, LEVEL_COUNT>;  // IDLE first

struct RoomCase {
  const char* name;
  SchedulingRoom room;
  Values policies;
  Values values;
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

class Mapping : public ::testing::TestWithParam<RoomCase> {};

TEST_P(Mapping, LevelsLandWhereTheRoomAllows) {
  LevelSetting levels[LEVEL_COUNT];
  MapLevels(&GetParam().room, levels);
  Values policies{};
  Values values{};
  for (int rank = 0; rank < LEVEL_COUNT; ++rank) {
    policies[rank] = levels[rank].policy;
    values[rank] = levels[rank].value;
  }
  EXPECT_EQ(policies, GetParam().policies);
  EXPECT_EQ(values, GetParam().values);
}

const int O = SCHED_OTHER;
const int I = SCHED_IDLE;
const int B = SCHED_BATCH;
const int F = SCHED_FIFO;
const int R = SCHED_RR;
const Values kFair = {I, O, O, O, O, O, O};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rooms, Mapping,
    ::testing::Values(
        // May raise: NORMAL keeps its own nice, two steps between levels.
        RoomCase{"PrivilegedNice0", {O, 0, -20}, kFair, {0, 4, 2, 0, -2, -4, -6}},
        RoomCase{"PrivilegedNice10", {O, 10, -20}, kFair, {10, 14, 12, 10, 8, 6, 4}},
        // Too little room below: NORMAL moves up just enough.
        RoomCase{"PrivilegedNice19", {O, 19, -20}, kFair, {19, 19, 18, 17, 15, 13, 11}},
        // Already at the top: no room above, so the scale shifts down.
        RoomCase{"PrivilegedNiceMinus20", {O, -20, -20}, kFair, {-20, -10, -12, -14, -16, -18, -20}},
        // RLIMIT_NICE lets it go a little above its own: the steps narrow.
        RoomCase{"LimitAllowsFiveAbove", {O, 0, -5}, kFair, {0, 4, 2, 0, -1, -3, -5}},
        RoomCase{"LimitAllowsOneAbove", {O, 0, -1}, kFair, {0, 6, 4, 2, 1, 0, -1}},
        // May not: TIME_CRITICAL sits at the process's own nice.
        RoomCase{"UnprivilegedNice0", {O, 0, 0}, kFair, {0, 10, 8, 6, 4, 2, 0}},
        RoomCase{"UnprivilegedNice5", {O, 5, 5}, kFair, {5, 15, 13, 11, 9, 7, 5}},
        RoomCase{"UnprivilegedNice10", {O, 10, 10}, kFair, {10, 19, 17, 15, 13, 11, 10}},
        RoomCase{"UnprivilegedNice16", {O, 16, 16}, kFair, {16, 19, 18, 17, 17, 16, 16}},
        RoomCase{"Batch", {B, 0, 0}, {I, B, B, B, B, B, B}, {0, 10, 8, 6, 4, 2, 0}},
        RoomCase{"IdleProcessMayLeave", {I, 0, -20}, kFair, {0, 19, 18, 17, 15, 13, 11}},
        RoomCase{"IdleProcessMayNotLeave", {I, 0, 20}, {I, I, I, I, I, I, I}, {0, 0, 0, 0, 0, 0, 0}},
        RoomCase{"FifoPrivileged", {F, 50, 99}, {F, F, F, F, F, F, F}, {47, 48, 49, 50, 51, 52, 53}},
        RoomCase{"FifoAtTheBottom", {F, 1, 99}, {F, F, F, F, F, F, F}, {1, 2, 3, 4, 5, 6, 7}},
        RoomCase{"RoundRobinAtTheTop", {R, 99, 99}, {R, R, R, R, R, R, R}, {93, 94, 95, 96, 97, 98, 99}},
        RoomCase{"FifoUnprivileged", {F, 10, 10}, {F, F, F, F, F, F, F}, {4, 5, 6, 7, 8, 9, 10}},
        RoomCase{"FifoUnprivilegedTooLow", {F, 3, 3}, {F, F, F, F, F, F, F}, {1, 2, 2, 2, 3, 3, 3}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(LevelRank, OnlyTheSevenLevelsHaveARank) {
  const int levels[] = {-15, -2, -1, 0, 1, 2, 15};
  for (int rank = 0; rank < LEVEL_COUNT; ++rank) {
    EXPECT_EQ(LevelRank(levels[rank]), rank) << levels[rank];
  }
  for (int other : {-16, -14, -3, 3, 14, 16, 31}) {
    EXPECT_EQ(LevelRank(other), -1) << other;
  }
}

TEST(PriorityClassOf, NiceBandsAndPolicies) {
  struct Row {
    int policy, nice;
    DWORD expected;
  };
  const Row rows[] = {
      {SCHED_FIFO, 0, REALTIME_PRIORITY_CLASS},
      {SCHED_RR, 10, REALTIME_PRIORITY_CLASS},
      {SCHED_IDLE, -20, IDLE_PRIORITY_CLASS},
      {SCHED_OTHER, -20, HIGH_PRIORITY_CLASS},
      {SCHED_OTHER, -8, HIGH_PRIORITY_CLASS},
      {SCHED_OTHER, -7, ABOVE_NORMAL_PRIORITY_CLASS},
      {SCHED_OTHER, -1, ABOVE_NORMAL_PRIORITY_CLASS},
      {SCHED_OTHER, 0, NORMAL_PRIORITY_CLASS},
      {SCHED_BATCH, 9, NORMAL_PRIORITY_CLASS},
      {SCHED_OTHER, 10, BELOW_NORMAL_PRIORITY_CLASS},
      {SCHED_OTHER, 18, BELOW_NORMAL_PRIORITY_CLASS},
      {SCHED_OTHER, 19, IDLE_PRIORITY_CLASS},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PriorityClassOf(row.policy, row.nice), row.expected)
        << "policy " << row.policy << " nice " << row.nice;
  }
}

}  // namespace
