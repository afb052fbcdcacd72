// SPDX-License-Identifier: MIT
#include "run_account.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "model/placement.h"
#include "text/escape.h"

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

}  // namespace

const char* RankName(int rank) {
  return ShortLevelName(LevelOrder.workerOfRank[rank]);
}

std::string DecimalText(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

RunAccount AccountRun(const RunSample& sample, const Report* report,
                      int processors) {
  RunAccount account;
  if (!sample.taken || !sample.failure.empty()) return account;
  account.sampled = true;
  account.idle = sample.levels[0].placed.kind == PolicyKind::kIdle;
  std::vector<PlacedThread> placed;
  double total = 0;
  std::size_t cpus = 0;
  for (const SampledLevel& level : sample.levels) {
    placed.push_back(level.placed);
    total += level.run;
    cpus = std::max(cpus, level.onCpu.size());
  }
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
  const SampledLevel& idle = sample.levels[0];
  if (idle.run > 0) account.idleBefore = 100.0 * idle.runBeforeLevel / idle.run;
  if (idle.turns > 0) account.idleTurn = idle.run / idle.turns;

  // The placement of each interval: its greatest load against the ideal's
  // for the levels then runnable, and which levels shared which processor.
  std::map<std::string, double> placements;
  std::map<std::string, std::vector<std::vector<int>>> groupsOf;
  std::map<int, double> idealLoadOf;
  double timed = 0, atIdeal = 0, over = 0;
  for (std::size_t k = 0; k < sample.intervals.size(); ++k) {
    const PlacementInterval& interval = sample.intervals[k];
    const double seconds = sample.intervalSeconds[k];
    int mask = 0;
    std::vector<PlacedThread> runnable;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      if (interval.cpu[rank] < 0) continue;
      mask |= 1 << rank;
      runnable.push_back(placed[rank]);
    }
    if (idealLoadOf.count(mask) == 0) {
      idealLoadOf[mask] = IdealPlacement(runnable, processors).greatestLoad;
    }
    const double best = idealLoadOf[mask];
    const double actual = GreatestLoad(placed, interval.cpu);
    timed += seconds;
    if (actual <= best * (1 + kIdealWithin)) atIdeal += seconds;
    if (best > 0) over += seconds * (actual / best - 1);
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
    }
    placements[key] += seconds;
  }
  if (timed > 0) {
    account.atIdeal = 100.0 * atIdeal / timed;
    account.overIdeal = 100.0 * over / timed;
    std::vector<std::pair<double, std::string>> commonest;
    for (const auto& [key, seconds] : placements) {
      commonest.push_back({seconds, key});
    }
    std::sort(commonest.rbegin(), commonest.rend());
    if (!commonest.empty()) account.commonest = groupsOf[commonest[0].second];
    for (int at = 0;
         at < kPlacementsNamed && at < static_cast<int>(commonest.size());
         ++at) {
      account.placement += (at ? "; " : "") + commonest[at].second + " " +
                           DecimalText(100.0 * commonest[at].first / timed, 1) +
                           "%";
    }
  }

  if (report == nullptr) return account;
  account.hasTallies = true;
  double entries = 0;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    entries += report->tallies[LevelOrder.workerOfRank[rank]];
  }
  // Each processor's speed from the workers that stayed on it.
  account.speed.assign(cpus, -1);
  std::vector<double> made(cpus, 0), ran(cpus, 0);
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const SampledLevel& level = sample.levels[rank];
    for (std::size_t cpu = 0; cpu < level.onCpu.size(); ++cpu) {
      if (level.run > 0 && level.onCpu[cpu] >= kStayed * level.run) {
        made[cpu] += report->tallies[LevelOrder.workerOfRank[rank]];
        ran[cpu] += level.run;
      }
    }
  }
  double knownMade = 0, knownRan = 0;
  for (std::size_t cpu = 0; cpu < cpus; ++cpu) {
    if (ran[cpu] <= 0) continue;
    account.speed[cpu] = made[cpu] / ran[cpu];
    knownMade += made[cpu];
    knownRan += ran[cpu];
  }
  // A processor no worker stayed on goes at the others' pace.
  const double usual =
      knownRan > 0 ? knownMade / knownRan : (total > 0 ? entries / total : 0);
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
        entries > 0
            ? 100.0 * report->tallies[LevelOrder.workerOfRank[rank]] / entries
            : 0;
    account.speedShare[rank] =
        allAtSpeed > 0 ? 100.0 * atSpeed[rank] / allAtSpeed : 0;
  }
  account.tallyOff =
      GreatestApart(fair, account.tallyShare, account.speedShare);
  account.tallyCpuOff =
      GreatestApart(fair, account.tallyShare, account.cpuShare);
  return account;
}

std::string SampleHeader() {
  std::string header;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const std::string name = RankName(rank);
    for (const char* column : {"_cpu_share", "_model_share", "_wait_s",
                               "_migrations", "_involuntary", "_cpus"}) {
      header += "\t" + name + column;
    }
  }
  return header +
         "\tsampling\tplacement\tat_ideal\tover_ideal\tcpu_speeds\tmodel_off"
         "\ttally_off\ttally_cpu_off\tsample_fault";
}

std::string SampleColumns(const RunSample& sample, const Report* report,
                          int processors) {
  const RunAccount account = AccountRun(sample, report, processors);
  std::string row;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    if (!account.sampled) {
      row += "\t-\t-\t-\t-\t-\t-";
      continue;
    }
    const SampledLevel& level = sample.levels[rank];
    std::string cpus;
    for (std::size_t cpu = 0; cpu < level.onCpu.size(); ++cpu) {
      if (level.onCpu[cpu] < 0.0005) continue;
      cpus += (cpus.empty() ? "" : ",") + std::to_string(cpu) + ":" +
              DecimalText(level.onCpu[cpu], 3);
    }
    row += "\t" + DecimalText(account.cpuShare[rank], 2) + "\t" +
           DecimalText(account.modelShare[rank], 2) + "\t" +
           DecimalText(level.wait, 4) + "\t" +
           (level.migrations >= 0 ? std::to_string(level.migrations) : "-") +
           "\t" +
           (level.involuntary >= 0 ? std::to_string(level.involuntary) : "-") +
           "\t" + (cpus.empty() ? "-" : cpus);
  }
  row += "\t" + SamplingText(sample);
  if (!account.sampled) {
    return row + "\t-\t-\t-\t-\t-\t-\t-\t" +
           (sample.failure.empty() ? "-" : EscapeText(sample.failure));
  }
  std::string speeds;
  for (std::size_t cpu = 0; cpu < account.speed.size(); ++cpu) {
    if (account.speed[cpu] < 0) continue;
    speeds += (speeds.empty() ? "" : ",") + std::to_string(cpu) + ":" +
              DecimalText(account.speed[cpu], 0);
  }
  row += "\t" + (account.placement.empty() ? "-" : account.placement) + "\t" +
         DecimalText(account.atIdeal, 1) + "\t" +
         DecimalText(account.overIdeal, 1) + "\t" +
         (speeds.empty() ? "-" : speeds) + "\t" +
         DecimalText(account.modelOff, 2) + "\t" +
         (account.hasTallies ? DecimalText(account.tallyOff, 2) : "-") + "\t" +
         (account.hasTallies ? DecimalText(account.tallyCpuOff, 2) : "-") +
         "\t-";
  return row;
}
