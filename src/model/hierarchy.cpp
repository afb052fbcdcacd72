// SPDX-License-Identifier: MIT
#include "model/hierarchy.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>

namespace {

// A group's parent, where the hierarchy says one that exists; a parent out of
// range or one that would close a loop counts as the root.
std::vector<int> ParentsOf(const Hierarchy& hierarchy) {
  const int count = static_cast<int>(hierarchy.groups.size());
  std::vector<int> parents(count, -1);
  for (int at = 0; at < count; ++at) {
    const int parent = hierarchy.groups[at].parent;
    if (parent >= 0 && parent < count && parent != at) parents[at] = parent;
  }
  for (int at = 0; at < count; ++at) {
    int up = parents[at];
    for (int steps = 0; up >= 0; ++steps) {
      if (up == at || steps > count) {
        parents[at] = -1;
        break;
      }
      up = parents[up];
    }
  }
  return parents;
}

int DepthOf(const std::vector<int>& parents, int group) {
  int depth = 0;
  for (int up = parents[group]; up >= 0; up = parents[up]) ++depth;
  return depth;
}

int GroupOfTask(const Hierarchy& hierarchy, const HierarchyTask& task) {
  const int count = static_cast<int>(hierarchy.groups.size());
  return task.group >= 0 && task.group < count ? task.group : -1;
}

double FairWeightOf(const PlacedThread& thread) {
  return thread.weight > 0 ? static_cast<double>(thread.weight) : 0.0;
}

}  // namespace

HierarchyShares HierarchicalSharesPlaced(const Hierarchy& hierarchy,
                                         const std::vector<int>& cpu) {
  const int tasks = static_cast<int>(hierarchy.tasks.size());
  const int groups = static_cast<int>(hierarchy.groups.size());
  const std::vector<int> parents = ParentsOf(hierarchy);
  std::vector<int> placed(tasks, -1);
  int processors = 0;
  for (int at = 0; at < tasks && at < static_cast<int>(cpu.size()); ++at) {
    placed[at] = cpu[at] >= 0 ? cpu[at] : -1;
    processors = std::max(processors, placed[at] + 1);
  }

  HierarchyShares shares;
  shares.cpu = placed;
  shares.taskProcessors.assign(tasks, 0.0);
  shares.taskShare.assign(tasks, 0.0);
  shares.groupProcessors.assign(groups, 0.0);
  shares.groupShare.assign(groups, 0.0);

  // Real time first: on a processor with a real-time task, the highest
  // priority there has it, round robin among its equals, and no fair task
  // runs there.
  std::vector<int> topPriority(processors, -1), atTop(processors, 0);
  for (int at = 0; at < tasks; ++at) {
    const PlacedThread& thread = hierarchy.tasks[at].thread;
    const int c = placed[at];
    if (c < 0 || thread.kind != PolicyKind::kRealtime) continue;
    if (thread.rtPriority > topPriority[c]) {
      topPriority[c] = thread.rtPriority;
      atTop[c] = 0;
    }
    if (thread.rtPriority == topPriority[c]) ++atTop[c];
  }
  for (int at = 0; at < tasks; ++at) {
    const PlacedThread& thread = hierarchy.tasks[at].thread;
    const int c = placed[at];
    if (c >= 0 && thread.kind == PolicyKind::kRealtime &&
        thread.rtPriority == topPriority[c]) {
      shares.taskProcessors[at] = 1.0 / atTop[c];
    }
  }

  // Each group's load on each processor, deepest groups first: the weights
  // of its own fair tasks there and of the groups inside it there. A group's
  // own weight goes to each processor in proportion to its load there, as
  // the kernel deals out a group's shares.
  std::vector<int> byDepth(groups);
  for (int at = 0; at < groups; ++at) byDepth[at] = at;
  std::vector<int> depth(groups);
  for (int at = 0; at < groups; ++at) depth[at] = DepthOf(parents, at);
  std::stable_sort(byDepth.begin(), byDepth.end(),
                   [&](int a, int b) { return depth[a] > depth[b]; });
  std::vector<std::vector<double>> load(groups,
                                        std::vector<double>(processors, 0.0));
  std::vector<std::vector<double>> weightOn(
      groups, std::vector<double>(processors, 0.0));
  for (int at = 0; at < tasks; ++at) {
    const HierarchyTask& task = hierarchy.tasks[at];
    const int group = GroupOfTask(hierarchy, task);
    if (placed[at] < 0 || group < 0 ||
        task.thread.kind == PolicyKind::kRealtime)
      continue;
    load[group][placed[at]] += FairWeightOf(task.thread);
  }
  for (const int group : byDepth) {
    double total = 0;
    for (const double here : load[group]) total += here;
    const double weight =
        static_cast<double>(std::max(hierarchy.groups[group].weight, 0L));
    for (int c = 0; c < processors && total > 0; ++c) {
      weightOn[group][c] = weight * load[group][c] / total;
    }
    if (parents[group] >= 0) {
      for (int c = 0; c < processors; ++c) {
        load[parents[group]][c] += weightOn[group][c];
      }
    }
  }

  // Then each processor's time, from the root down: an entity's part of its
  // group's is its weight there over all of theirs there. The root's sum and
  // each group's are the loads above, plus the root's own tasks.
  std::vector<double> rootLoad(processors, 0.0);
  for (int at = 0; at < tasks; ++at) {
    const HierarchyTask& task = hierarchy.tasks[at];
    if (placed[at] < 0 || GroupOfTask(hierarchy, task) >= 0 ||
        task.thread.kind == PolicyKind::kRealtime)
      continue;
    rootLoad[placed[at]] += FairWeightOf(task.thread);
  }
  for (int group = 0; group < groups; ++group) {
    if (parents[group] >= 0) continue;
    for (int c = 0; c < processors; ++c) rootLoad[c] += weightOn[group][c];
  }
  // A group's part of a processor, top-down: shallowest groups first.
  std::vector<std::vector<double>> part(groups,
                                        std::vector<double>(processors, 0.0));
  for (auto group = byDepth.rbegin(); group != byDepth.rend(); ++group) {
    const int parent = parents[*group];
    for (int c = 0; c < processors; ++c) {
      if (topPriority[c] >= 0) continue;
      const double above = parent >= 0 ? load[parent][c] : rootLoad[c];
      const double parentPart = parent >= 0 ? part[parent][c] : 1.0;
      if (above > 0) part[*group][c] = parentPart * weightOn[*group][c] / above;
    }
  }
  for (int at = 0; at < tasks; ++at) {
    const HierarchyTask& task = hierarchy.tasks[at];
    const int c = placed[at];
    if (c < 0 || topPriority[c] >= 0 ||
        task.thread.kind == PolicyKind::kRealtime)
      continue;
    const int group = GroupOfTask(hierarchy, task);
    const double above = group >= 0 ? load[group][c] : rootLoad[c];
    const double groupPart = group >= 0 ? part[group][c] : 1.0;
    if (above > 0) {
      shares.taskProcessors[at] = groupPart * FairWeightOf(task.thread) / above;
    }
  }

  double all = 0;
  for (const double processorsOf : shares.taskProcessors) all += processorsOf;
  for (int at = 0; at < tasks; ++at) {
    if (all > 0) shares.taskShare[at] = 100.0 * shares.taskProcessors[at] / all;
    const int group = GroupOfTask(hierarchy, hierarchy.tasks[at]);
    for (int up = group; up >= 0; up = parents[up]) {
      shares.groupProcessors[up] += shares.taskProcessors[at];
      shares.groupShare[up] += shares.taskShare[at];
    }
  }
  return shares;
}

HierarchyShares HierarchicalShares(const Hierarchy& hierarchy, int processors) {
  const std::size_t tasks = hierarchy.tasks.size();
  // Each fair task weighed by its share of one processor among the fair
  // tasks alone, as the balancer weighs a thread inside its groups; the
  // real-time ones as the placement model weighs them.
  Hierarchy fair = hierarchy;
  std::vector<int> together(tasks, 0);
  for (std::size_t at = 0; at < tasks; ++at) {
    if (fair.tasks[at].thread.kind == PolicyKind::kRealtime) together[at] = -1;
  }
  const HierarchyShares alone = HierarchicalSharesPlaced(fair, together);
  std::vector<PlacedThread> weighed;
  for (std::size_t at = 0; at < tasks; ++at) {
    const PlacedThread& thread = hierarchy.tasks[at].thread;
    if (thread.kind == PolicyKind::kRealtime) {
      weighed.push_back(thread);
      continue;
    }
    PlacedThread scaled;
    scaled.kind = PolicyKind::kFair;
    // Fine enough that the placement tells apart what weights do.
    scaled.weight = std::max(
        1L, static_cast<long>(std::llround(alone.taskProcessors[at] * 1e9)));
    weighed.push_back(scaled);
  }
  if (tasks == 0) return HierarchicalSharesPlaced(hierarchy, {});
  const BalancedIdeal ideal = IdealPlacement(weighed, std::max(1, processors));
  return HierarchicalSharesPlaced(hierarchy, ideal.cpu);
}

PlacementPrediction PredictHierarchy(
    const Hierarchy& hierarchy,
    const std::vector<PlacementInterval>& intervals) {
  const std::size_t count = hierarchy.tasks.size();
  PlacementPrediction prediction;
  prediction.seconds.assign(count, 0.0);
  prediction.share.assign(count, 0.0);
  for (const PlacementInterval& interval : intervals) {
    std::vector<int> cpu(count, -1);
    for (std::size_t at = 0; at < count && at < interval.cpu.size(); ++at) {
      cpu[at] = interval.cpu[at];
    }
    // Each processor's time in the interval, as the tasks there got it.
    std::map<int, double> timeOn;
    for (std::size_t at = 0; at < count; ++at) {
      if (cpu[at] >= 0 && at < interval.seconds.size()) {
        timeOn[cpu[at]] += interval.seconds[at];
      }
    }
    const HierarchyShares shares = HierarchicalSharesPlaced(hierarchy, cpu);
    for (std::size_t at = 0; at < count; ++at) {
      if (cpu[at] < 0) continue;
      prediction.seconds[at] += timeOn[cpu[at]] * shares.taskProcessors[at];
    }
  }
  double all = 0;
  for (const double seconds : prediction.seconds) all += seconds;
  for (std::size_t at = 0; at < count && all > 0; ++at) {
    prediction.share[at] = 100.0 * prediction.seconds[at] / all;
  }
  return prediction;
}

Hierarchy HierarchyOf(const std::vector<TaskWhere>& tasks,
                      const std::vector<ControlGroupWeight>& weights,
                      bool autogroupOn) {
  Hierarchy hierarchy;
  std::map<std::string, int> groupNamed;
  std::map<std::string, int> autogroupNamed;
  // "/a/b/" and "/a/b" are one group; "" and "/" the root.
  auto normal = [](std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
    return path;
  };
  auto weightOf = [&](const std::string& path) {
    long weight = kGroupWeightDefault;
    for (const ControlGroupWeight& given : weights) {
      if (normal(given.path) == path) weight = given.weight;
    }
    return weight;
  };
  // A control group and those above it, made where not made yet.
  auto controlGroup = [&](const std::string& path) {
    int parent = -1;
    for (std::size_t end = 1; end <= path.size(); ++end) {
      if (end < path.size() && path[end] != '/') continue;
      const std::string prefix = path.substr(0, end);
      auto found = groupNamed.find(prefix);
      if (found == groupNamed.end()) {
        TaskGroup group;
        group.name = prefix;
        group.kind = GroupKind::kControlGroup;
        group.parent = parent;
        group.weight = weightOf(prefix);
        hierarchy.groups.push_back(group);
        found =
            groupNamed
                .emplace(prefix, static_cast<int>(hierarchy.groups.size()) - 1)
                .first;
      }
      parent = found->second;
    }
    return parent;
  };
  for (const TaskWhere& where : tasks) {
    HierarchyTask task;
    task.name = where.name;
    task.thread = where.thread;
    const std::string path = normal(where.controlGroup);
    if (path != "/") {
      task.group = controlGroup(path);
    } else if (autogroupOn && !where.autogroup.empty()) {
      auto found = autogroupNamed.find(where.autogroup);
      if (found == autogroupNamed.end()) {
        TaskGroup group;
        group.name = where.autogroup;
        group.kind = GroupKind::kAutogroup;
        group.weight = GroupWeightOfAutogroupNice(where.autogroupNice);
        hierarchy.groups.push_back(group);
        found = autogroupNamed
                    .emplace(where.autogroup,
                             static_cast<int>(hierarchy.groups.size()) - 1)
                    .first;
      }
      task.group = found->second;
    }
    hierarchy.tasks.push_back(task);
  }
  return hierarchy;
}
