// SPDX-License-Identifier: MIT
#include "results/placement_figures.h"

#include <algorithm>
#include <utility>

#include "results/words.h"
#include "stats/stats.h"
#include "tally/tally.h"

namespace {

// Sampled, with its tallies to weigh.
bool Counted(const RunAccount& account) {
  return account.sampled && account.hasTallies;
}

// The median over the accounts of one of their figures.
template <typename Figure>
double MedianOf(const std::vector<RunAccount>& accounts, Figure figure) {
  std::vector<double> values;
  for (const RunAccount& account : accounts) values.push_back(figure(account));
  return Median(values);
}

// Each level's medians over the runs counted.
void LevelMedians(const std::vector<RunAccount>& accounts,
                  SetupPlacement& placement) {
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    PlacementMedians& level = placement.levels[rank];
    level.cpu = MedianOf(accounts,
                         [&](const RunAccount& a) { return a.cpuShare[rank]; });
    level.model = MedianOf(
        accounts, [&](const RunAccount& a) { return a.modelShare[rank]; });
    level.tally = MedianOf(
        accounts, [&](const RunAccount& a) { return a.tallyShare[rank]; });
    level.speed = MedianOf(
        accounts, [&](const RunAccount& a) { return a.speedShare[rank]; });
    level.ideal = MedianOf(
        accounts, [&](const RunAccount& a) { return a.idealShare[rank]; });
  }
}

// How often the model and the tallies held, the balanced ideal's medians,
// IDLE's and the processors' speeds.
void HeldAndSpeeds(const std::vector<RunAccount>& accounts,
                   SetupPlacement& placement) {
  std::map<std::size_t, std::vector<double>> speeds;
  for (const RunAccount& account : accounts) {
    placement.modelHeld += account.modelOff <= 1.0;
    placement.modelOffMost = std::max(placement.modelOffMost, account.modelOff);
    placement.talliesHeld += account.tallyOff <= 3.0;
    for (std::size_t cpu = 0; cpu < account.speed.size(); ++cpu) {
      if (account.speed[cpu] >= 0) speeds[cpu].push_back(account.speed[cpu]);
    }
  }
  placement.fairOnly = accounts.front().fairOnly;
  placement.atIdeal =
      MedianOf(accounts, [](const RunAccount& a) { return a.atIdeal; });
  placement.overIdeal =
      MedianOf(accounts, [](const RunAccount& a) { return a.overIdeal; });
  placement.idle = accounts.front().idle;
  placement.idleBefore =
      MedianOf(accounts, [](const RunAccount& a) { return a.idleBefore; });
  placement.idleTurnMs =
      MedianOf(accounts, [](const RunAccount& a) { return a.idleTurn * 1000; });
  for (const auto& [cpu, values] : speeds) {
    placement.speeds[cpu] = {Median(values), values.size()};
  }
}

// The placements of a run, commonest first, at most `most` of them: the
// levels (by rank) on each processor that had any, and their part of the
// time sampled.
std::vector<PlacementSpell> SpellsOf(const RunSample& sample,
                                     std::size_t most) {
  // By the processors and the levels on each.
  std::map<std::pair<std::vector<int>, std::vector<std::vector<int>>>, double>
      seconds;
  double timed = 0;
  for (std::size_t k = 0; k < sample.intervals.size(); ++k) {
    std::map<int, std::vector<int>> ranksOn;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      const int cpu = sample.intervals[k].cpu[rank];
      if (cpu >= 0) ranksOn[cpu].push_back(rank);
    }
    std::vector<int> cpus;
    std::vector<std::vector<int>> groups;
    for (const auto& [cpu, ranks] : ranksOn) {
      cpus.push_back(cpu);
      groups.push_back(ranks);
    }
    const double length =
        k < sample.intervalSeconds.size() ? sample.intervalSeconds[k] : 0;
    seconds[{cpus, groups}] += length;
    timed += length;
  }
  std::vector<PlacementSpell> spells;
  if (timed <= 0) return spells;
  for (const auto& [placement, length] : seconds) {
    spells.push_back(
        {placement.second, placement.first, 100.0 * length / timed});
  }
  std::stable_sort(spells.begin(), spells.end(),
                   [](const PlacementSpell& a, const PlacementSpell& b) {
                     return a.part > b.part;
                   });
  if (spells.size() > most) spells.resize(most);
  return spells;
}

}  // namespace

bool AnySampled(const std::vector<SetupResult>& results) {
  for (const SetupResult& result : results) {
    for (const RunOutcome& outcome : result.outcomes) {
      if (Counted(AccountRun(outcome.sample, &outcome.report,
                             result.setup.processors))) {
        return true;
      }
    }
  }
  return false;
}

SetupPlacement PlacementOfSetup(const SetupResult& result) {
  SetupPlacement placement;
  std::vector<RunAccount> accounts;
  for (const RunOutcome& outcome : result.outcomes) {
    const RunAccount account =
        AccountRun(outcome.sample, outcome.readable ? &outcome.report : nullptr,
                   result.setup.processors);
    if (!Counted(account)) {
      if (placement.firstFault.empty() && outcome.sample.taken) {
        placement.firstFault = account.fault;
      }
      ++placement.unsampled;
      continue;
    }
    if (placement.sampling.empty()) {
      placement.sampling = SamplingText(outcome.sample);
    }
    accounts.push_back(account);
  }
  placement.counted = static_cast<int>(accounts.size());
  if (accounts.empty()) return placement;
  LevelMedians(accounts, placement);
  HeldAndSpeeds(accounts, placement);
  return placement;
}

std::vector<RunStrip> PlacementStrips(const SetupResult& result) {
  std::vector<RunStrip> strips;
  for (std::size_t at = 0; at < result.outcomes.size(); ++at) {
    const RunOutcome& outcome = result.outcomes[at];
    if (!outcome.readable) continue;
    RunStrip strip;
    strip.run = outcome.run;
    // A run is marked where any of its levels lies far outside the others.
    if (at < result.outliers.size()) {
      strip.farOut = result.outliers[at];
      for (const bool far : result.outliers[at]) strip.outlier |= far;
    }
    double entries = 0;
    for (const std::int64_t tally : outcome.report.tallies) entries += tally;
    for (int rank = 0; rank < WORKER_COUNT && entries > 0; ++rank) {
      strip.share[rank] =
          100.0 * outcome.report.tallies[LevelOrder.workerOfRank[rank]] /
          entries;
    }
    const RunAccount account =
        AccountRun(outcome.sample, nullptr, result.setup.processors);
    strip.placement = account.commonest;
    strip.timed = account.sampled;
    strip.cpuShare = account.cpuShare;
    // The three commonest placements, as runs.tsv names them.
    if (account.sampled) strip.spells = SpellsOf(outcome.sample, 3);
    strips.push_back(strip);
  }
  return strips;
}

namespace {}  // namespace

std::vector<std::vector<int>> GroupsOfInterval(
    const PlacementInterval& interval) {
  std::map<int, std::vector<int>> onCpu;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    if (rank < static_cast<int>(interval.cpu.size()) &&
        interval.cpu[rank] >= 0) {
      onCpu[interval.cpu[rank]].push_back(rank);
    }
  }
  std::vector<std::vector<int>> groups;
  for (auto& [cpu, ranks] : onCpu) groups.push_back(std::move(ranks));
  std::sort(groups.begin(), groups.end(),
            [](const std::vector<int>& a, const std::vector<int>& b) {
              if (a.size() != b.size()) return a.size() > b.size();
              return a < b;
            });
  return groups;
}

namespace {

std::string SplitText(const std::vector<std::vector<int>>& groups) {
  std::string split;
  for (const std::vector<int>& group : groups) {
    split += (split.empty() ? "" : "+") + std::to_string(group.size());
  }
  return split;
}

// The key of the most time in seconds, the first of equals.
template <typename Key>
const Key* MostOf(const std::map<Key, double>& seconds) {
  const Key* most = nullptr;
  double longest = -1;
  for (const auto& [key, time] : seconds) {
    if (time > longest) {
      longest = time;
      most = &key;
    }
  }
  return most;
}

// "5+2" before "4+3" among splits of as many runs: the more uneven first.
bool CommonerSplit(const SplitRuns& a, const SplitRuns& b) {
  if (a.runs.size() != b.runs.size()) return a.runs.size() > b.runs.size();
  return a.split > b.split;
}

}  // namespace

RunSplit SplitOfRun(const RunSample& sample) {
  RunSplit split;
  if (!sample.taken || !sample.failure.empty() ||
      !NotMeasured(sample).empty()) {
    return split;
  }
  std::map<std::string, double> splits;
  std::map<std::vector<std::vector<int>>, double> groupings;
  double timed = 0;
  for (std::size_t k = 0;
       k < sample.intervals.size() && k < sample.intervalSeconds.size(); ++k) {
    const double seconds = sample.intervalSeconds[k];
    const std::vector<std::vector<int>> groups =
        GroupsOfInterval(sample.intervals[k]);
    if (groups.empty() || seconds <= 0) continue;
    splits[SplitText(groups)] += seconds;
    groupings[groups] += seconds;
    for (const std::vector<int>& group : groups) {
      for (const int a : group) {
        for (const int b : group) {
          if (a != b) split.together[a][b] += seconds;
        }
      }
    }
    timed += seconds;
  }
  if (timed <= 0) return split;
  split.known = true;
  split.split = *MostOf(splits);
  split.splitShare = 100.0 * splits[split.split] / timed;
  std::map<std::vector<std::vector<int>>, double> within;
  for (const auto& [groups, seconds] : groupings) {
    if (SplitText(groups) == split.split) within[groups] = seconds;
  }
  split.groups = *MostOf(within);
  split.groupsShare = 100.0 * within[split.groups] / timed;
  for (auto& row : split.together) {
    for (double& seconds : row) seconds *= 100.0 / timed;
  }
  return split;
}

std::string GroupsText(const std::vector<std::vector<int>>& groups,
                       const char* between) {
  std::string text;
  for (const std::vector<int>& group : groups) {
    if (!text.empty()) text += between;
    for (std::size_t at = 0; at < group.size(); ++at) {
      text += (at ? "+" : "") + std::string(RankName(group[at]));
    }
  }
  return text;
}

SetupSplits SplitsOfSetup(const SetupResult& result) {
  SetupSplits splits;
  std::map<std::string, std::vector<const RunOutcome*>> byName;
  std::map<std::string, std::vector<double>> sharesOf;
  for (const RunOutcome& outcome : result.outcomes) {
    const RunSplit split =
        outcome.readable ? SplitOfRun(outcome.sample) : RunSplit{};
    if (!split.known) {
      ++splits.unknown;
      continue;
    }
    ++splits.known;
    byName[split.split].push_back(&outcome);
    sharesOf[split.split].push_back(split.splitShare);
    splits.runs.push_back({outcome.run, split});
  }
  for (const auto& [name, outcomes] : byName) {
    SplitRuns one;
    one.split = name;
    one.share = Median(sharesOf[name]);
    std::vector<RunAccount> accounts;
    for (const RunOutcome* outcome : outcomes) {
      one.runs.push_back(outcome->run);
      one.rose += RoseStrictly(TalliesByLevel(outcome->report));
      const RunAccount account = AccountRun(outcome->sample, &outcome->report,
                                            result.setup.processors);
      if (Counted(account)) accounts.push_back(account);
    }
    one.withTallies = static_cast<int>(accounts.size());
    if (!accounts.empty()) {
      SetupPlacement medians;
      LevelMedians(accounts, medians);
      one.levels = medians.levels;
    }
    splits.splits.push_back(one);
  }
  std::stable_sort(splits.splits.begin(), splits.splits.end(), CommonerSplit);
  for (int low = 0; low < WORKER_COUNT && splits.known > 0; ++low) {
    for (int high = low + 1; high < WORKER_COUNT; ++high) {
      LevelPair pair;
      pair.low = low;
      pair.high = high;
      for (const NumberedSplit& run : splits.runs) {
        const double share = run.split.together[low][high];
        pair.share += share / splits.known;
        pair.runs += share > 50;
      }
      splits.pairs.push_back(pair);
    }
  }
  std::stable_sort(
      splits.pairs.begin(), splits.pairs.end(),
      [](const LevelPair& a, const LevelPair& b) { return a.share > b.share; });
  return splits;
}
