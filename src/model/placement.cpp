// SPDX-License-Identifier: MIT
#include "model/placement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <map>

#include "model/weights.h"

namespace {

// A real-time thread outweighs every fair one, and every real-time thread of
// a lower priority together, so that the evenest placement gives the highest
// priorities processors of their own.
constexpr double kRealtimeLoad = 1e12;

double LoadOf(const PlacedThread& thread) {
  if (thread.kind == PolicyKind::kRealtime) {
    return std::ldexp(kRealtimeLoad, thread.rtPriority);
  }
  return static_cast<double>(thread.weight > 0 ? thread.weight : 0);
}

}  // namespace

PlacedThread FairThread(int nice) {
  PlacedThread thread;
  thread.kind = PolicyKind::kFair;
  thread.weight = NiceWeight(nice);
  return thread;
}

PlacedThread IdleThread() {
  PlacedThread thread;
  thread.kind = PolicyKind::kIdle;
  thread.weight = kIdleWeight;
  return thread;
}

PlacedThread RealtimeThread(int priority) {
  PlacedThread thread;
  thread.kind = PolicyKind::kRealtime;
  thread.rtPriority = priority;
  return thread;
}

std::vector<double> ProcessorShares(const std::vector<PlacedThread>& threads) {
  std::vector<double> shares(threads.size(), 0.0);
  int top = -1;
  int atTop = 0;
  for (const PlacedThread& thread : threads) {
    if (thread.kind != PolicyKind::kRealtime) continue;
    if (thread.rtPriority > top) {
      top = thread.rtPriority;
      atTop = 0;
    }
    if (thread.rtPriority == top) ++atTop;
  }
  if (atTop > 0) {
    // Strict: the highest priority runs; round robin among its equals.
    for (std::size_t at = 0; at < threads.size(); ++at) {
      if (threads[at].kind == PolicyKind::kRealtime &&
          threads[at].rtPriority == top) {
        shares[at] = 100.0 / atTop;
      }
    }
    return shares;
  }
  // SCHED_IDLE shares by its own small weight, as the fair scheduler has it.
  std::vector<long> weights;
  for (const PlacedThread& thread : threads) weights.push_back(thread.weight);
  const std::vector<double> fair = SharesOf(weights);
  for (std::size_t at = 0; at < threads.size(); ++at) {
    shares[at] = fair[at] > 0 ? fair[at] : 0;
  }
  return shares;
}

PlacementPrediction PredictPlacement(
    const std::vector<PlacedThread>& threads,
    const std::vector<PlacementInterval>& intervals) {
  const std::size_t count = threads.size();
  PlacementPrediction prediction;
  prediction.seconds.assign(count, 0.0);
  prediction.share.assign(count, 0.0);
  for (const PlacementInterval& interval : intervals) {
    std::vector<int> cpus;
    for (std::size_t at = 0; at < count && at < interval.cpu.size(); ++at) {
      if (interval.cpu[at] >= 0) cpus.push_back(interval.cpu[at]);
    }
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    for (const int cpu : cpus) {
      std::vector<std::size_t> members;
      std::vector<PlacedThread> group;
      double total = 0;
      for (std::size_t at = 0; at < count && at < interval.cpu.size(); ++at) {
        if (interval.cpu[at] != cpu) continue;
        members.push_back(at);
        group.push_back(threads[at]);
        if (at < interval.seconds.size()) total += interval.seconds[at];
      }
      const std::vector<double> shares = ProcessorShares(group);
      for (std::size_t m = 0; m < members.size(); ++m) {
        prediction.seconds[members[m]] += total * shares[m] / 100.0;
      }
    }
  }
  double all = 0;
  for (const double seconds : prediction.seconds) all += seconds;
  for (std::size_t at = 0; at < count && all > 0; ++at) {
    prediction.share[at] = 100.0 * prediction.seconds[at] / all;
  }
  return prediction;
}

double GreatestLoad(const std::vector<PlacedThread>& threads,
                    const std::vector<int>& cpu) {
  std::vector<double> loads;
  for (std::size_t at = 0; at < threads.size() && at < cpu.size(); ++at) {
    if (cpu[at] < 0) continue;
    if (static_cast<std::size_t>(cpu[at]) >= loads.size()) {
      loads.resize(cpu[at] + 1, 0.0);
    }
    loads[cpu[at]] += LoadOf(threads[at]);
  }
  return loads.empty() ? 0 : *std::max_element(loads.begin(), loads.end());
}

BalancedIdeal IdealPlacement(const std::vector<PlacedThread>& threads,
                             int processors) {
  const int count = static_cast<int>(threads.size());
  // More processors than threads leave the rest idle: no need to hold them.
  processors = std::max(1, std::min(processors, std::max(count, 1)));
  // Heaviest first, each into a processor used so far or the next unused
  // one: every placement up to the processors' names, once.
  std::vector<int> order(count);
  for (int at = 0; at < count; ++at) order[at] = at;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return LoadOf(threads[a]) > LoadOf(threads[b]);
  });
  std::vector<int> cpu(count, -1), best;
  std::vector<double> loads(processors, 0.0);
  double bestGreatest = 0, bestSquares = 0;
  std::function<void(int, int)> place = [&](int next, int used) {
    if (next == count) {
      double greatest = 0, squares = 0;
      for (const double load : loads) {
        greatest = std::max(greatest, load);
        squares += load * load;
      }
      if (best.empty() || greatest < bestGreatest ||
          (greatest == bestGreatest && squares < bestSquares)) {
        best = cpu;
        bestGreatest = greatest;
        bestSquares = squares;
      }
      return;
    }
    const int thread = order[next];
    const int reach = std::min(used + 1, processors);
    for (int c = 0; c < reach; ++c) {
      cpu[thread] = c;
      loads[c] += LoadOf(threads[thread]);
      place(next + 1, std::max(used, c + 1));
      loads[c] -= LoadOf(threads[thread]);
    }
    cpu[thread] = -1;
  };
  place(0, 0);

  BalancedIdeal ideal;
  ideal.cpu = best;
  ideal.greatestLoad = bestGreatest;
  // Each used processor's whole time, dealt out within it by the model.
  PlacementInterval whole;
  whole.cpu = best;
  whole.seconds.assign(count, 0.0);
  int used = 0;
  for (const int c : best) used = std::max(used, c + 1);
  for (int c = 0; c < used; ++c) {
    int members = 0;
    for (const int own : best) members += own == c;
    for (int at = 0; at < count; ++at) {
      if (best[at] == c) whole.seconds[at] = 1.0 / members;
    }
  }
  ideal.share = PredictPlacement(threads, {whole}).share;
  return ideal;
}

IdealReach ReachOfIdeal(const std::vector<PlacedThread>& threads,
                        const std::vector<PlacementInterval>& intervals,
                        const std::vector<double>& seconds, int processors,
                        double within) {
  // The ideal of each set of runnable threads, worked out once.
  std::map<std::vector<bool>, double> idealLoadOf;
  double timed = 0, atIdeal = 0, over = 0;
  for (std::size_t k = 0; k < intervals.size() && k < seconds.size(); ++k) {
    const std::vector<int>& cpu = intervals[k].cpu;
    std::vector<bool> runnable(threads.size(), false);
    std::vector<PlacedThread> those;
    for (std::size_t at = 0; at < threads.size() && at < cpu.size(); ++at) {
      if (cpu[at] < 0) continue;
      runnable[at] = true;
      those.push_back(threads[at]);
    }
    auto ideal = idealLoadOf.find(runnable);
    if (ideal == idealLoadOf.end()) {
      ideal =
          idealLoadOf
              .emplace(runnable, IdealPlacement(those, processors).greatestLoad)
              .first;
    }
    const double best = ideal->second;
    const double actual = GreatestLoad(threads, cpu);
    timed += seconds[k];
    if (actual <= best * (1 + within)) atIdeal += seconds[k];
    if (best > 0) over += seconds[k] * (actual / best - 1);
  }
  IdealReach reach;
  if (timed > 0) {
    reach.atIdeal = 100.0 * atIdeal / timed;
    reach.overIdeal = 100.0 * over / timed;
  }
  return reach;
}
