// SPDX-License-Identifier: MIT
// The fair scheduler's model of a whole machine's busy tasks, not only one
// program's: the kernel shares a processor among task groups first (control
// groups with the cpu controller, and where autogroup is on, each session of
// the root group), each group by its own weight, and only then among the
// threads inside a group by theirs. Real-time threads come strictly before
// every fair one, whatever group they are in. On P processors the placement
// model (model/placement.h) puts whole threads on processors, and a group's
// weight is dealt out over the processors its threads are on.
#ifndef PRIORITY_TRACE_MODEL_HIERARCHY_H
#define PRIORITY_TRACE_MODEL_HIERARCHY_H

#include <string>
#include <vector>

#include "model/placement.h"
#include "model/weights.h"

// A task group the kernel shares a processor among: a control group, or an
// autogroup (a session's group, where autogroup is on and the task is in the
// root control group).
enum class GroupKind { kControlGroup, kAutogroup };

struct TaskGroup {
  std::string name;  // as /proc names it: "/lab/w100", "/autogroup-12"
  GroupKind kind = GroupKind::kControlGroup;
  int parent = -1;                    // the group it is in; -1: the root group
  long weight = kGroupWeightDefault;  // the kernel's (model/weights.h)
};

// One busy thread and where the kernel holds it.
struct HierarchyTask {
  std::string name;
  PlacedThread thread;  // fair by nice, SCHED_IDLE or real-time
  int group = -1;       // its group; -1: the root group
};

struct Hierarchy {
  std::vector<TaskGroup> groups;
  std::vector<HierarchyTask> tasks;
};

// What the model gives each task and group.
struct HierarchyShares {
  // Per cent of the processor time all the tasks get together (they add up
  // to 100 where any task runs).
  std::vector<double> taskShare;
  std::vector<double> groupShare;  // a group's is all of its tasks', nested
  // How much of one processor each has: at most 1 a task, and the set-up's
  // processors' count all of them.
  std::vector<double> taskProcessors;
  std::vector<double> groupProcessors;
  // The processor each task was placed on, from 0.
  std::vector<int> cpu;
};

// The shares on `processors` processors (at least 1): the tasks placed as
// the balanced ideal of the placement model places them, each weighed by its
// share of the whole machine (as the balancer weighs a thread in a group),
// and then each processor's time dealt out by the hierarchy. A group's weight
// goes to each processor in proportion to its tasks' weight there. The
// placement is searched whole, as the placement model's: for a dozen tasks
// or so.
HierarchyShares HierarchicalShares(const Hierarchy& hierarchy, int processors);

// The same for a placement given (a processor for each task, from 0; -1 for
// a task that is not runnable and takes nothing).
HierarchyShares HierarchicalSharesPlaced(const Hierarchy& hierarchy,
                                         const std::vector<int>& cpu);

// Interval by interval, as PredictPlacement does for threads alone: the
// processor time the tasks got on each processor dealt out again among those
// runnable there by the hierarchy (a group's weight dealt out over the
// processors its tasks were on in that interval). Without groups it is
// PredictPlacement's.
PlacementPrediction PredictHierarchy(
    const Hierarchy& hierarchy,
    const std::vector<PlacementInterval>& intervals);

// A hierarchy built from what the kernel shows of each task: its control
// group of the cpu controller ("/" where the cpu controller is not on for it,
// the root group), its autogroup as /proc/PID/autogroup names it and that
// autogroup's nice, and the weight of each control group (one not given has
// the kernel's default). A control group's parent is the path above it;
// a task goes into its autogroup only where autogroup is on and its control
// group is the root.
struct TaskWhere {
  std::string name;
  PlacedThread thread;
  std::string controlGroup = "/";
  std::string autogroup;  // "/autogroup-12"; empty: none known
  int autogroupNice = 0;
};

struct ControlGroupWeight {
  std::string path;                   // "/lab/w100"
  long weight = kGroupWeightDefault;  // the kernel's (model/weights.h)
};

Hierarchy HierarchyOf(const std::vector<TaskWhere>& tasks,
                      const std::vector<ControlGroupWeight>& weights,
                      bool autogroupOn);

#endif
