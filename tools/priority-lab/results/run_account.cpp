// SPDX-License-Identifier: MIT
#include "results/run_account.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "model/placement.h"
#include "plot/figures.h"
#include "results/words.h"
#include "tally/tally.h"

namespace {

// A worker that spent this much of its time on one processor stayed there.
constexpr double kStayed = 0.99;
// A placement whose greatest load is this close to the ideal's reached it:
// the idle level's weight of 3 beside another's is no miss.
constexpr double kIdealWithin = 0.01;
// The placements runs.tsv names, the commonest first.
constexpr int kPlacementsNamed = 3;

// The levels whose distance counts: the fair ones where there are any.
std::vector<int> FairRanks(const RunSample& sample) {
  std::vector<int> ranks;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    if (sample.levels[rank].placed.kind == PolicyKind::kFair) {
      ranks.push_back(rank);
    }
  }
  if (ranks.empty()) {
    for (int rank = 0; rank < WORKER_COUNT; ++rank) ranks.push_back(rank);
  }
  return ranks;
}

double GreatestApart(const std::vector<int>& ranks,
                     const std::array<double, WORKER_COUNT>& a,
                     const std::array<double, WORKER_COUNT>& b) {
  double most = 0;
  for (const int rank : ranks)
    most = std::max(most, std::fabs(a[rank] - b[rank]));
  return most;
}

// The workers' processor time, each level's share of it beside the
// placement model's and the balanced ideal's, and IDLE's turns.
void AccountTime(const RunSample& sample,
                 const std::vector<PlacedThread>& placed, int processors,
                 RunAccount& account) {
  double total = 0;
  for (const SampledLevel& level : sample.levels) total += level.run;
  for (int rank = 0; rank < WORKER_COUNT && total > 0; ++rank) {
    account.cpuShare[rank] = 100.0 * sample.levels[rank].run / total;
  }
  const PlacementPrediction model = PredictPlacement(placed, sample.intervals);
  const BalancedIdeal ideal = IdealPlacement(placed, processors);
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    account.modelShare[rank] = model.share[rank];
    account.idealShare[rank] = ideal.share[rank];
  }
  const std::vector<int> fair = FairRanks(sample);
  account.fairOnly = static_cast<int>(fair.size()) < WORKER_COUNT;
  account.modelOff = GreatestApart(fair, account.modelShare, account.cpuShare);
  account.idle = sample.levels[0].placed.kind == PolicyKind::kIdle;
  const SampledLevel& idle = sample.levels[0];
  if (idle.run > 0) account.idleBefore = 100.0 * idle.runBeforeLevel / idle.run;
  if (idle.turns > 0) account.idleTurn = idle.run / idle.turns;
}

// Which levels shared which processor in each interval, the commonest
// first: as text ("0:LOWEST+NORMAL 1:IDLE+... 62.5%") and as the groups
// of the commonest one.
void AccountPlacements(const RunSample& sample, RunAccount& account) {
  account.commonestCpu.fill(-1);
  std::map<std::string, double> placements;
  std::map<std::string, std::vector<std::vector<int>>> groupsOf;
  std::map<std::string, std::array<int, WORKER_COUNT>> cpusOf;
  double timed = 0;
  for (std::size_t k = 0; k < sample.intervals.size(); ++k) {
    const PlacementInterval& interval = sample.intervals[k];
    std::map<int, std::string> onCpu;
    std::map<int, std::vector<int>> ranksOn;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      const int cpu = interval.cpu[rank];
      if (cpu < 0) continue;
      std::string& names = onCpu[cpu];
      names += (names.empty() ? "" : "+") + std::string(RankName(rank));
      ranksOn[cpu].push_back(rank);
    }
    std::string key;
    for (const auto& [cpu, names] : onCpu) {
      key += (key.empty() ? "" : " ") + std::to_string(cpu) + ":" + names;
    }
    if (placements.count(key) == 0) {
      for (const auto& [cpu, ranks] : ranksOn) groupsOf[key].push_back(ranks);
      for (int rank = 0; rank < WORKER_COUNT; ++rank) {
        cpusOf[key][rank] = interval.cpu[rank] < 0 ? -1 : interval.cpu[rank];
      }
    }
    placements[key] += sample.intervalSeconds[k];
    timed += sample.intervalSeconds[k];
  }
  if (timed <= 0) return;
  std::vector<std::pair<double, std::string>> commonest;
  for (const auto& [key, seconds] : placements) {
    commonest.push_back({seconds, key});
  }
  std::sort(commonest.rbegin(), commonest.rend());
  if (!commonest.empty()) {
    account.commonest = groupsOf[commonest[0].second];
    account.commonestCpu = cpusOf[commonest[0].second];
    account.commonestShare = 100.0 * commonest[0].first / timed;
  }
  account.placements = static_cast<int>(commonest.size());
  for (int at = 0;
       at < kPlacementsNamed && at < static_cast<int>(commonest.size()); ++at) {
    account.placement += (at ? "; " : "") + commonest[at].second + " " +
                         Format("%.1f", 100.0 * commonest[at].first / timed) +
                         "%";
  }
}

// Each processor's speed, in entries per second of processor time, from
// the workers that stayed on it (-1 where none did), and the pace of all of
// those workers together.
struct Speeds {
  std::vector<double> speed;
  double made = 0, ran = 0;  // their entries and seconds
};

Speeds ProcessorSpeeds(const RunSample& sample, const LevelTallies& tallies) {
  std::size_t cpus = 0;
  for (const SampledLevel& level : sample.levels) {
    cpus = std::max(cpus, level.onCpu.size());
  }
  std::vector<double> made(cpus, 0), ran(cpus, 0);
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const SampledLevel& level = sample.levels[rank];
    for (std::size_t cpu = 0; cpu < level.onCpu.size(); ++cpu) {
      if (level.run > 0 && level.onCpu[cpu] >= kStayed * level.run) {
        made[cpu] += tallies[rank];
        ran[cpu] += level.run;
      }
    }
  }
  Speeds speeds;
  speeds.speed.assign(cpus, -1);
  for (std::size_t cpu = 0; cpu < cpus; ++cpu) {
    if (ran[cpu] <= 0) continue;
    speeds.speed[cpu] = made[cpu] / ran[cpu];
    speeds.made += made[cpu];
    speeds.ran += ran[cpu];
  }
  return speeds;
}

// The tallies' shares beside each level's processor time at the speed of
// the processors it ran on (a processor no worker stayed on goes at the
// others' pace), and how far apart they are.
void AccountTallies(const RunSample& sample, const Report& report,
                    RunAccount& account) {
  account.hasTallies = true;
  const LevelTallies tallies = TalliesByLevel(report);
  double entries = 0, total = 0;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    entries += tallies[rank];
    total += sample.levels[rank].run;
  }
  const Speeds speeds = ProcessorSpeeds(sample, tallies);
  account.speed = speeds.speed;
  const double usual = speeds.ran > 0 ? speeds.made / speeds.ran
                                      : (total > 0 ? entries / total : 0);
  std::array<double, WORKER_COUNT> atSpeed{};
  double allAtSpeed = 0;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const SampledLevel& level = sample.levels[rank];
    for (std::size_t cpu = 0; cpu < level.onCpu.size(); ++cpu) {
      const double speed = account.speed[cpu] >= 0 ? account.speed[cpu] : usual;
      atSpeed[rank] += level.onCpu[cpu] * speed;
    }
    allAtSpeed += atSpeed[rank];
  }
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    account.tallyShare[rank] =
        entries > 0 ? 100.0 * tallies[rank] / entries : 0;
    account.speedShare[rank] =
        allAtSpeed > 0 ? 100.0 * atSpeed[rank] / allAtSpeed : 0;
  }
  const std::vector<int> fair = FairRanks(sample);
  account.tallyOff =
      GreatestApart(fair, account.tallyShare, account.speedShare);
  account.tallyCpuOff =
      GreatestApart(fair, account.tallyShare, account.cpuShare);
}

}  // namespace

std::string NotMeasured(const RunSample& sample) {
  if (!sample.taken || !sample.failure.empty()) return "";
  double total = 0;
  for (const SampledLevel& level : sample.levels) total += level.run;
  if (total >= kLeastWorkerSeconds) return "";
  return "not measured: its workers ran " + Format("%.3f", total * 1000) +
         " ms of processor time in all, under the " +
         Format("%.0f", kLeastWorkerSeconds * 1000) + " ms of a measured run";
}

RunAccount AccountRun(const RunSample& sample, const Report* report,
                      int processors) {
  RunAccount account;
  account.fault = !sample.taken ? "not sampled" : sample.failure;
  if (account.fault.empty()) account.fault = NotMeasured(sample);
  if (!account.fault.empty()) return account;
  account.sampled = true;
  std::vector<PlacedThread> placed;
  for (const SampledLevel& level : sample.levels)
    placed.push_back(level.placed);
  AccountTime(sample, placed, processors, account);
  const IdealReach reach =
      ReachOfIdeal(placed, sample.intervals, sample.intervalSeconds, processors,
                   kIdealWithin);
  account.atIdeal = reach.atIdeal;
  account.overIdeal = reach.overIdeal;
  AccountPlacements(sample, account);
  if (report != nullptr) AccountTallies(sample, *report, account);
  return account;
}
