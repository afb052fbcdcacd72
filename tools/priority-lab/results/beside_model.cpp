// SPDX-License-Identifier: MIT
#include "results/beside_model.h"

#include <cstdlib>

#include "model/weights.h"

namespace {

constexpr std::size_t kWorkers = WORKER_COUNT;

// The kernel's weight of the group the lab made, from "cpu.weight 300" or
// "cpu.shares 3072"; the default where it is neither.
long WeightOfGroup(const std::string& text) {
  const std::size_t space = text.find(' ');
  if (space == std::string::npos) return kGroupWeightDefault;
  const long value = std::strtol(text.c_str() + space + 1, nullptr, 10);
  if (value <= 0) return kGroupWeightDefault;
  return text.compare(0, space, "cpu.weight") == 0
             ? GroupWeightOfCpuWeight(value)
             : GroupWeightOfCpuShares(value);
}

TaskWhere Where(const std::string& name, const PlacedThread& thread,
                const std::string& cgroup, const std::string& autogroup) {
  TaskWhere where;
  where.name = name;
  where.thread = thread;
  where.controlGroup = ControlGroupPath(cgroup);
  std::string group;
  int nice = 0;
  if (ParseAutogroup(autogroup, group, nice)) {
    where.autogroup = group;
    where.autogroupNice = nice;
  }
  return where;
}

}  // namespace

std::string ControlGroupPath(const std::string& line) {
  const std::size_t first = line.find(':');
  const std::size_t second =
      first == std::string::npos ? first : line.find(':', first + 1);
  if (second == std::string::npos || second + 1 >= line.size()) return "/";
  return line.substr(second + 1);
}

bool ParseAutogroup(const std::string& text, std::string& name, int& nice) {
  const std::size_t space = text.find(' ');
  if (text.rfind("/autogroup-", 0) != 0 || space == std::string::npos) {
    return false;
  }
  name = text.substr(0, space);
  const std::size_t at = text.find("nice ", space);
  nice =
      at == std::string::npos
          ? 0
          : static_cast<int>(std::strtol(text.c_str() + at + 5, nullptr, 10));
  return true;
}

BesideShares MeasuredBeside(const RunSample& sample, int processors) {
  BesideShares shares;
  const BesideSample& beside = sample.beside;
  if (beside.window <= 0 || processors <= 0 || !sample.failure.empty() ||
      !sample.taken) {
    return shares;
  }
  const double whole = beside.window * processors;
  for (std::size_t rank = 0; rank < kWorkers; ++rank) {
    shares.level[rank] = 100.0 * sample.levels[rank].run / whole;
    shares.program += shares.level[rank];
  }
  for (const double seconds : beside.busy) {
    shares.busy.push_back(seconds < 0 ? -1.0 : 100.0 * seconds / whole);
  }
  shares.known = true;
  return shares;
}

BesideShares MeasuredWhileAllRan(const RunSample& sample, int processors) {
  BesideShares shares;
  const BesideSample& beside = sample.beside;
  if (beside.allRan <= 0 || processors <= 0 || !sample.failure.empty() ||
      !sample.taken) {
    return shares;
  }
  const double whole = beside.allRan * processors;
  for (std::size_t rank = 0; rank < kWorkers; ++rank) {
    shares.level[rank] = 100.0 * beside.allRanLevels[rank] / whole;
    shares.program += shares.level[rank];
  }
  for (const double seconds : beside.allRanBusy) {
    shares.busy.push_back(seconds < 0 ? -1.0 : 100.0 * seconds / whole);
  }
  shares.known = true;
  return shares;
}

EndWait MeasuredEndWait(const RunSample& sample, int processors) {
  EndWait wait;
  const BesideSample& beside = sample.beside;
  if (beside.allRan <= 0 || processors <= 0 || !sample.failure.empty() ||
      !sample.taken) {
    return wait;
  }
  wait.known = true;
  wait.seconds = beside.endWait;
  wait.lastRank = beside.lastRank;
  if (beside.endWait <= 0) return wait;
  const double whole = beside.endWait * processors;
  wait.program = 100.0 * beside.endProgram / whole;
  double busy = 0;
  for (const double seconds : beside.endBusy) {
    if (seconds < 0) return wait;
    busy += seconds;
  }
  if (!beside.endBusy.empty()) wait.busy = 100.0 * busy / whole;
  return wait;
}

Hierarchy HierarchyOfRun(const Setup& setup, const RunSample& sample,
                         const BesideFacts& facts) {
  std::vector<TaskWhere> tasks;
  for (std::size_t rank = 0; rank < kWorkers; ++rank) {
    tasks.push_back(Where("worker", sample.levels[rank].placed,
                          facts.programCgroup, facts.programAutogroup));
  }
  for (std::size_t at = 0; at < facts.pids.size(); ++at) {
    tasks.push_back(
        Where("busy", FairThread(setup.beside.nice),
              at < facts.cgroups.size() ? facts.cgroups[at] : "",
              at < facts.autogroups.size() ? facts.autogroups[at] : ""));
  }
  std::vector<ControlGroupWeight> weights;
  // The program's own group at its weight where it is not the root.
  const std::string programPath = ControlGroupPath(facts.programCgroup);
  if (programPath != "/" && !facts.programWeight.empty()) {
    ControlGroupWeight own;
    own.path = programPath;
    own.weight = WeightOfGroup(facts.programWeight);
    weights.push_back(own);
  }
  if (!facts.group.empty() && !facts.cgroups.empty()) {
    ControlGroupWeight made;
    made.path = ControlGroupPath(facts.cgroups[0]);
    made.weight = WeightOfGroup(facts.weight);
    weights.push_back(made);
  }
  return HierarchyOf(tasks, weights, facts.autogroupEnabled == 1);
}

BesideShares ModelledBeside(const Setup& setup, const RunSample& sample,
                            const BesideFacts& facts) {
  BesideShares shares;
  if (!sample.taken || !sample.failure.empty() || setup.processors <= 0) {
    return shares;
  }
  const HierarchyShares model = HierarchicalShares(
      HierarchyOfRun(setup, sample, facts), setup.processors);
  const double most = setup.processors;
  for (std::size_t at = 0; at < model.taskProcessors.size(); ++at) {
    const double share = 100.0 * model.taskProcessors[at] / most;
    if (at < kWorkers) {
      shares.level[at] = share;
      shares.program += share;
    } else {
      shares.busy.push_back(share);
    }
  }
  shares.known = model.taskProcessors.size() == kWorkers + facts.pids.size();
  return shares;
}
