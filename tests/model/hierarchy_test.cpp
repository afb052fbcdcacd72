// SPDX-License-Identifier: MIT
// The hierarchical model: groups before threads, autogroups where on, real
// time before fair, on one processor and on more, against shares worked out
// by hand from the kernel's weights (the tests' own table).
#include "model/hierarchy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "weights_oracle.h"

namespace {

// The levels at root, nice 0, IDLE first: SCHED_IDLE, then nice 4, 2, 0,
// -2, -4, -6.
const std::vector<int> kLevelNices = {4, 2, 0, -2, -4, -6};

double LevelsLoad() {
  double load = kOracleIdleWeight;
  for (const int nice : kLevelNices) load += OracleNiceWeight(nice);
  return load;
}

TaskWhere Task(std::string name, PlacedThread thread,
               std::string controlGroup = "/",
               std::string autogroup = "/autogroup-1", int autogroupNice = 0) {
  TaskWhere task;
  task.name = std::move(name);
  task.thread = thread;
  task.controlGroup = std::move(controlGroup);
  task.autogroup = std::move(autogroup);
  task.autogroupNice = autogroupNice;
  return task;
}

// The program's seven levels, in one place.
std::vector<TaskWhere> Levels(const std::string& controlGroup = "/",
                              const std::string& autogroup = "/autogroup-1") {
  std::vector<TaskWhere> tasks = {
      Task("IDLE", IdleThread(), controlGroup, autogroup)};
  for (const int nice : kLevelNices) {
    tasks.push_back(Task("nice " + std::to_string(nice), FairThread(nice),
                         controlGroup, autogroup));
  }
  return tasks;
}

std::vector<TaskWhere> With(std::vector<TaskWhere> tasks,
                            const std::vector<TaskWhere>& more) {
  tasks.insert(tasks.end(), more.begin(), more.end());
  return tasks;
}

// The levels' shares of `part` per cent, each by its weight over theirs and
// `beside` more.
std::vector<double> LevelShares(double part, double beside = 0) {
  const double load = LevelsLoad() + beside;
  std::vector<double> shares = {part * kOracleIdleWeight / load};
  for (const int nice : kLevelNices) {
    shares.push_back(part * OracleNiceWeight(nice) / load);
  }
  return shares;
}

std::vector<double> Then(std::vector<double> shares,
                         const std::vector<double>& more) {
  shares.insert(shares.end(), more.begin(), more.end());
  return shares;
}

struct HierarchyCase {
  std::string name;
  std::vector<TaskWhere> tasks;
  std::vector<ControlGroupWeight> weights;
  bool autogroupOn;
  int processors;
  std::vector<double> share;  // per cent of all the tasks' time, by hand
  std::vector<std::pair<std::string, double>> groupShare;  // the same
};

void PrintTo(const HierarchyCase& c, std::ostream* os) { *os << c.name; }

std::vector<HierarchyCase> Cases() {
  const double nice0 = OracleNiceWeight(0);
  // One nice-0 loop in the program's own session: 9 % of the processor.
  const double loopBeside = 100.0 * nice0 / (LevelsLoad() + nice0);
  return {
      {"levels_alone_are_the_weights",
       Levels(),
       {},
       true,
       1,
       LevelShares(100),
       {{"/autogroup-1", 100}}},
      {"loop_in_the_same_session",
       With(Levels(), {Task("loop", FairThread(0))}),
       {},
       true,
       1,
       Then(LevelShares(100, nice0), {loopBeside}),
       {{"/autogroup-1", 100}}},
      {"loop_beside_with_autogroup_off",
       With(Levels("/", "/autogroup-1"),
            {Task("loop", FairThread(0), "/", "/autogroup-2")}),
       {},
       false,
       1,
       Then(LevelShares(100, nice0), {loopBeside}),
       {}},
      // Autogroups share equally first; the levels divide their half.
      {"loop_in_a_session_of_its_own",
       With(Levels(), {Task("loop", FairThread(0), "/", "/autogroup-2")}),
       {},
       true,
       1,
       Then(LevelShares(50), {50}),
       {{"/autogroup-1", 50}, {"/autogroup-2", 50}}},
      // Four loops in one other session take half between them.
      {"four_loops_in_another_session",
       With(Levels(), {Task("loop 1", FairThread(0), "/", "/autogroup-2"),
                       Task("loop 2", FairThread(0), "/", "/autogroup-2"),
                       Task("loop 3", FairThread(0), "/", "/autogroup-2"),
                       Task("loop 4", FairThread(0), "/", "/autogroup-2")}),
       {},
       true,
       1,
       Then(LevelShares(50), {12.5, 12.5, 12.5, 12.5}),
       {{"/autogroup-1", 50}, {"/autogroup-2", 50}}},
      // An autogroup's nice weighs the whole session: nice 5 against 0.
      {"autogroup_nice_weighs_the_session",
       {Task("a", FairThread(-10), "/", "/autogroup-1", 5),
        Task("b", FairThread(10), "/", "/autogroup-2", 0)},
       {},
       true,
       1,
       {100.0 * OracleNiceWeight(5) / (OracleNiceWeight(5) + nice0),
        100.0 * nice0 / (OracleNiceWeight(5) + nice0)},
       {}},
      // Control groups of cpu.weight 100 and 300: a quarter and three; a
      // group's threads share its part by their own weights.
      {"control_groups_by_cpu_weight",
       {Task("a", FairThread(0), "/w100"), Task("b1", FairThread(0), "/w300"),
        Task("b2", FairThread(5), "/w300")},
       {{"/w100", GroupWeightOfCpuWeight(100)},
        {"/w300", GroupWeightOfCpuWeight(300)}},
       true,
       1,
       {25, 75.0 * nice0 / (nice0 + OracleNiceWeight(5)),
        75.0 * OracleNiceWeight(5) / (nice0 + OracleNiceWeight(5))},
       {{"/w100", 25}, {"/w300", 75}}},
      // v1's cpu.shares in its own units: 512 against 1536.
      {"control_groups_by_cpu_shares",
       {Task("a", FairThread(0), "/a"), Task("b", FairThread(0), "/b")},
       {{"/a", GroupWeightOfCpuShares(512)},
        {"/b", GroupWeightOfCpuShares(1536)}},
       true,
       1,
       {25, 75},
       {}},
      // A task in a control group is in no autogroup, whatever its session;
      // its group weighs against the root's tasks and autogroups alike.
      {"a_control_group_is_above_the_session",
       {Task("in group", FairThread(0), "/lab", "/autogroup-1"),
        Task("in session", FairThread(0), "/", "/autogroup-1")},
       {{"/lab", GroupWeightOfCpuWeight(300)}},
       true,
       1,
       {75, 25},
       {{"/lab", 75}, {"/autogroup-1", 25}}},
      // Nested: /p (cpu.weight 100) beside a root task, and inside /p a
      // task beside /p/q (cpu.weight 300).
      {"nested_control_groups",
       {Task("root task", FairThread(0), "/", ""),
        Task("in p", FairThread(0), "/p"), Task("in q", FairThread(0), "/p/q")},
       {{"/p", GroupWeightOfCpuWeight(100)},
        {"/p/q", GroupWeightOfCpuWeight(300)}},
       true,
       1,
       {50, 12.5, 37.5},
       {{"/p", 50}, {"/p/q", 37.5}}},
      // A group's weight is the same with one thread or many: four threads
      // at nice -20 in one group against one nice-19 thread in another.
      {"groups_weigh_alike_whatever_their_threads",
       {Task("a1", FairThread(-20), "/a"), Task("a2", FairThread(-20), "/a"),
        Task("a3", FairThread(-20), "/a"), Task("a4", FairThread(-20), "/a"),
        Task("b", FairThread(19), "/b")},
       {},
       true,
       1,
       {12.5, 12.5, 12.5, 12.5, 50},
       {{"/a", 50}, {"/b", 50}}},
      // SCHED_IDLE weighs 3, below even nice 19's 15.
      {"idle_below_nice_19",
       {Task("idle", IdleThread()), Task("nice 19", FairThread(19))},
       {},
       true,
       1,
       {100.0 * kOracleIdleWeight / (kOracleIdleWeight + OracleNiceWeight(19)),
        100.0 * OracleNiceWeight(19) /
            (kOracleIdleWeight + OracleNiceWeight(19))},
       {}},
      // Real time before every fair task, whatever group either is in; the
      // highest priority first.
      {"realtime_before_fair_groups",
       {Task("fair", FairThread(-20), "/heavy"),
        Task("rt 1", RealtimeThread(1), "/", ""),
        Task("rt 2", RealtimeThread(2), "/light")},
       {{"/heavy", GroupWeightOfCpuWeight(10000)},
        {"/light", GroupWeightOfCpuWeight(1)}},
       true,
       1,
       {0, 0, 100},
       {{"/heavy", 0}, {"/light", 100}}},
      // On two processors the real-time thread has one and the fair ones
      // share the other.
      {"realtime_on_one_of_two",
       {Task("rt", RealtimeThread(1)), Task("a", FairThread(0)),
        Task("b", FairThread(0), "/", "/autogroup-2")},
       {},
       true,
       2,
       {50, 25, 25},
       {}},
      // Two processors: a group's weight is dealt out over the processors
      // its threads are on. Two root tasks and a group of two place one of
      // each on each processor; there the group weighs 512, not 1024, so
      // each of its threads has a third of its processor.
      {"a_group_split_over_two_processors",
       {Task("root 1", FairThread(0), "/", ""),
        Task("root 2", FairThread(0), "/", ""), Task("g1", FairThread(0), "/g"),
        Task("g2", FairThread(0), "/g")},
       {},
       true,
       2,
       {100.0 / 3, 100.0 / 3, 100.0 / 6, 100.0 / 6},
       {{"/g", 100.0 / 3}}},
      // The balancer weighs a thread by its share of the machine: the lone
      // thread of one session goes alone, the two of the other together.
      {"sessions_on_two_processors",
       {Task("a1", FairThread(0), "/", "/autogroup-1"),
        Task("a2", FairThread(0), "/", "/autogroup-1"),
        Task("b", FairThread(0), "/", "/autogroup-2")},
       {},
       true,
       2,
       {25, 25, 50},
       {{"/autogroup-1", 50}, {"/autogroup-2", 50}}},
      // Control groups of cpu.weight 100 and 300, two threads each, on two
      // processors: one of each group on each, each group's weight halved
      // there, so that the groups keep a quarter and three quarters.
      {"control_groups_on_two_processors",
       {Task("x1", FairThread(0), "/w100"), Task("x2", FairThread(0), "/w100"),
        Task("y1", FairThread(0), "/w300"), Task("y2", FairThread(0), "/w300")},
       {{"/w100", GroupWeightOfCpuWeight(100)},
        {"/w300", GroupWeightOfCpuWeight(300)}},
       true,
       2,
       {12.5, 12.5, 37.5, 37.5},
       {{"/w100", 25}, {"/w300", 75}}},
      // More processors than tasks: each has one to itself.
      {"more_processors_than_tasks",
       {Task("a", FairThread(19), "/", "/autogroup-1"),
        Task("b", IdleThread(), "/", "/autogroup-2"),
        Task("c", FairThread(-20), "/c")},
       {},
       true,
       4,
       {100.0 / 3, 100.0 / 3, 100.0 / 3},
       {}},
  };
}

class HierarchyModel : public ::testing::TestWithParam<HierarchyCase> {};

TEST_P(HierarchyModel, SharesAsWorkedOutByHand) {
  const HierarchyCase& c = GetParam();
  const Hierarchy hierarchy = HierarchyOf(c.tasks, c.weights, c.autogroupOn);
  const HierarchyShares shares = HierarchicalShares(hierarchy, c.processors);
  ASSERT_EQ(shares.taskShare.size(), c.share.size());
  ASSERT_EQ(shares.taskProcessors.size(), c.share.size());
  ASSERT_EQ(shares.cpu.size(), c.share.size());
  double total = 0, processors = 0;
  for (std::size_t at = 0; at < c.share.size(); ++at) {
    EXPECT_NEAR(shares.taskShare[at], c.share[at], 1e-9)
        << hierarchy.tasks[at].name;
    EXPECT_GE(shares.cpu[at], 0);
    EXPECT_LT(shares.cpu[at], c.processors);
    EXPECT_LE(shares.taskProcessors[at], 1 + 1e-12);
    total += shares.taskShare[at];
    processors += shares.taskProcessors[at];
  }
  EXPECT_NEAR(total, 100, 1e-9);
  // Every processor busy where there are threads enough.
  const double busy = std::min<double>(c.processors, c.share.size());
  EXPECT_NEAR(processors, busy, 1e-9);
  for (const auto& [name, share] : c.groupShare) {
    bool found = false;
    for (std::size_t g = 0; g < hierarchy.groups.size(); ++g) {
      if (hierarchy.groups[g].name != name) continue;
      found = true;
      EXPECT_NEAR(shares.groupShare[g], share, 1e-9) << name;
      EXPECT_NEAR(shares.groupProcessors[g], share / 100 * busy, 1e-9) << name;
    }
    EXPECT_TRUE(found) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HierarchyModel, ::testing::ValuesIn(Cases()),
                         CaseName());

TEST(HierarchyModel, GroupWeightsAsTheKernelDerivesThem) {
  // cpu.weight in hundredths of the default, rounded to the closest.
  const std::vector<std::pair<long, long>> cpuWeight = {
      {100, 1024}, {300, 3072},     {1, 10},   {10000, 102400},
      {0, 10},     {20000, 102400}, {33, 338}, {50, 512}};
  for (const auto& [given, weight] : cpuWeight) {
    EXPECT_EQ(GroupWeightOfCpuWeight(given), weight) << given;
  }
  const std::vector<std::pair<long, long>> cpuShares = {
      {1024, 1024}, {1, 2}, {2, 2}, {262144, 262144}, {1000000, 262144}};
  for (const auto& [given, weight] : cpuShares) {
    EXPECT_EQ(GroupWeightOfCpuShares(given), weight) << given;
  }
  for (int nice = -20; nice <= 19; ++nice) {
    EXPECT_EQ(GroupWeightOfAutogroupNice(nice), OracleNiceWeight(nice)) << nice;
  }
  EXPECT_EQ(kGroupWeightDefault, 1024);
}

TEST(HierarchyModel, BuiltFromWhatTheKernelShows) {
  const Hierarchy hierarchy =
      HierarchyOf({Task("a", FairThread(0), "/lab/w100/", "/autogroup-7"),
                   Task("b", FairThread(0), "/lab", "/autogroup-7"),
                   Task("c", FairThread(0), "/", "/autogroup-7", 3),
                   Task("d", FairThread(0), "", "/autogroup-7", 3),
                   Task("e", FairThread(0), "/", "")},
                  {{"/lab/w100", GroupWeightOfCpuWeight(100)},
                   {"/lab", GroupWeightOfCpuWeight(250)}},
                  true);
  ASSERT_EQ(hierarchy.groups.size(), 3u);
  ASSERT_EQ(hierarchy.tasks.size(), 5u);
  const TaskGroup& lab =
      hierarchy.groups[hierarchy.groups[0].name == "/lab" ? 0 : 1];
  EXPECT_EQ(lab.name, "/lab");
  EXPECT_EQ(lab.kind, GroupKind::kControlGroup);
  EXPECT_EQ(lab.parent, -1);
  EXPECT_EQ(lab.weight, 2560);
  const TaskGroup& w100 = hierarchy.groups[hierarchy.tasks[0].group];
  EXPECT_EQ(w100.name, "/lab/w100");
  EXPECT_EQ(w100.weight, 1024);
  EXPECT_EQ(hierarchy.groups[w100.parent].name, "/lab");
  EXPECT_EQ(hierarchy.groups[hierarchy.tasks[1].group].name, "/lab");
  // The root's tasks in their autogroup, one for both, by its nice.
  ASSERT_GE(hierarchy.tasks[2].group, 0);
  EXPECT_EQ(hierarchy.tasks[2].group, hierarchy.tasks[3].group);
  const TaskGroup& session = hierarchy.groups[hierarchy.tasks[2].group];
  EXPECT_EQ(session.kind, GroupKind::kAutogroup);
  EXPECT_EQ(session.name, "/autogroup-7");
  EXPECT_EQ(session.weight, OracleNiceWeight(3));
  EXPECT_EQ(hierarchy.tasks[4].group, -1);

  // Autogroup off: the root's tasks are the root's.
  const Hierarchy off =
      HierarchyOf({Task("c", FairThread(0), "/", "/autogroup-7")}, {}, false);
  EXPECT_TRUE(off.groups.empty());
  EXPECT_EQ(off.tasks.at(0).group, -1);
}

TEST(HierarchyModel, PlacedAsGivenAndNotRunnableTakesNothing) {
  const Hierarchy hierarchy =
      HierarchyOf({Task("a", FairThread(0), "/", "/autogroup-1"),
                   Task("b", FairThread(0), "/", "/autogroup-1"),
                   Task("c", FairThread(0), "/", "/autogroup-2"),
                   Task("gone", FairThread(-20), "/", "/autogroup-2")},
                  {}, true);
  // a and c on processor 0, b alone on 1; "gone" was not runnable. On 0
  // each autogroup weighs half its weight (its load there is half of it).
  const HierarchyShares shares =
      HierarchicalSharesPlaced(hierarchy, {0, 1, 0, -1});
  EXPECT_NEAR(shares.taskProcessors[0], 1.0 / 3, 1e-12);
  EXPECT_NEAR(shares.taskProcessors[1], 1, 1e-12);
  EXPECT_NEAR(shares.taskProcessors[2], 2.0 / 3, 1e-12);
  EXPECT_EQ(shares.taskProcessors[3], 0);
  EXPECT_EQ(shares.cpu[3], -1);
  EXPECT_NEAR(shares.taskShare[1], 50, 1e-9);
}

PlacementInterval Interval(std::vector<int> cpu, std::vector<double> seconds) {
  PlacementInterval interval;
  interval.cpu = std::move(cpu);
  interval.seconds = std::move(seconds);
  return interval;
}

TEST(HierarchyModel, WithoutGroupsIntervalsAreThePlacementModels) {
  // The root levels, where autogroup is off: the two models agree interval
  // by interval, the threads moving between processors and resting.
  const Hierarchy hierarchy = HierarchyOf(Levels(), {}, false);
  std::vector<PlacedThread> threads;
  for (const HierarchyTask& task : hierarchy.tasks) {
    threads.push_back(task.thread);
  }
  const std::vector<PlacementInterval> intervals = {
      Interval({1, 0, 1, 0, 1, 1, 1}, {0.001, 0.3, 0.1, 0.7, 0.2, 0.3, 0.399}),
      Interval({0, 0, 0, -1, 1, 1, 0}, {0.1, 0.2, 0.3, 0, 0.5, 0.5, 0.4}),
      Interval({0, 1, 2, 0, 1, 2, 0}, {0.2, 0.5, 1.0, 0.3, 0.5, 0, 0.5})};
  const PlacementPrediction flat = PredictPlacement(threads, intervals);
  const PlacementPrediction nested = PredictHierarchy(hierarchy, intervals);
  ASSERT_EQ(nested.share.size(), flat.share.size());
  for (std::size_t at = 0; at < flat.share.size(); ++at) {
    EXPECT_NEAR(nested.seconds[at], flat.seconds[at], 1e-12) << at;
    EXPECT_NEAR(nested.share[at], flat.share[at], 1e-9) << at;
  }
}

TEST(HierarchyModel, IntervalsDealEachProcessorsTimeByTheGroups) {
  // Two sessions: a1 and b share processor 0 for a second between them,
  // a2 has processor 1 alone; then all three on processor 0. In the first
  // interval session 1 weighs half its weight on processor 0 (a1 is half its
  // load), so b has two thirds there.
  const Hierarchy hierarchy =
      HierarchyOf({Task("a1", FairThread(0), "/", "/autogroup-1"),
                   Task("a2", FairThread(0), "/", "/autogroup-1"),
                   Task("b", FairThread(0), "/", "/autogroup-2")},
                  {}, true);
  const PlacementPrediction prediction =
      PredictHierarchy(hierarchy, {Interval({0, 1, 0}, {0.5, 1.0, 0.5}),
                                   Interval({0, 0, 0}, {0.4, 0.4, 0.2})});
  ASSERT_EQ(prediction.seconds.size(), 3u);
  EXPECT_NEAR(prediction.seconds[0], 1.0 / 3 + 0.25, 1e-12);
  EXPECT_NEAR(prediction.seconds[1], 1.0 + 0.25, 1e-12);
  EXPECT_NEAR(prediction.seconds[2], 2.0 / 3 + 0.5, 1e-12);
  EXPECT_NEAR(prediction.share[2], 100.0 * (2.0 / 3 + 0.5) / 3, 1e-9);
}

TEST(HierarchyModel, MalformedParentsCountAsTheRoot) {
  // A loop of parents and one out of range: each counts as at the root, so
  // the model still ends and deals out the whole processor.
  Hierarchy hierarchy;
  hierarchy.groups = {{"/a", GroupKind::kControlGroup, 1, 1024},
                      {"/b", GroupKind::kControlGroup, 0, 1024},
                      {"/c", GroupKind::kControlGroup, 7, 1024}};
  HierarchyTask task;
  for (int group : {0, 1, 2, 9}) {
    task.thread = FairThread(0);
    task.group = group;
    hierarchy.tasks.push_back(task);
  }
  const HierarchyShares shares = HierarchicalShares(hierarchy, 1);
  double total = 0;
  for (const double share : shares.taskShare) total += share;
  EXPECT_NEAR(total, 100, 1e-9);
  for (const double share : shares.taskShare) EXPECT_GT(share, 0);
}

TEST(HierarchyModel, NothingToShare) {
  const HierarchyShares none = HierarchicalShares(Hierarchy{}, 3);
  EXPECT_TRUE(none.taskShare.empty());
  EXPECT_TRUE(none.cpu.empty());
}

}  // namespace
