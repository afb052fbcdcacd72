// SPDX-License-Identifier: MIT
#include "placement_summary.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "stats/stats.h"
#include "summary.h"
#include "text/escape.h"

namespace {

bool Counted(const RunAccount& account) {
  return account.sampled && account.hasTallies;
}

}  // namespace

void PrintPlacementSection(const std::vector<SetupResult>& results) {
  // Nothing where no run could be sampled (a program other than the
  // experiment): runs.tsv's sample_fault says why.
  bool any = false;
  for (const SetupResult& result : results) {
    for (const RunOutcome& outcome : result.outcomes) {
      any = any || Counted(AccountRun(outcome.sample, &outcome.report,
                                      result.setup.processors));
    }
  }
  if (!any) return;
  std::printf(
      "\nprocessor time beside the placement model (medians over the runs, "
      "per cent)\n");
  for (const SetupResult& result : results) {
    std::vector<RunAccount> accounts;
    std::string sampling, fault;
    int unsampled = 0;
    for (const RunOutcome& outcome : result.outcomes) {
      const RunAccount account = AccountRun(
          outcome.sample, outcome.readable ? &outcome.report : nullptr,
          result.setup.processors);
      if (!Counted(account)) {
        if (fault.empty()) fault = outcome.sample.failure;
        ++unsampled;
        continue;
      }
      if (sampling.empty()) sampling = SamplingText(outcome.sample);
      accounts.push_back(account);
    }
    if (accounts.empty() && unsampled == 0) continue;
    std::printf("%s\n", result.setup.Description().c_str());
    const int runs = static_cast<int>(accounts.size());
    std::printf("  %d of %d runs sampled, %s\n", runs, runs + unsampled,
                sampling.empty() ? "none sampled" : sampling.c_str());
    if (!fault.empty()) {
      std::printf("  the first not sampled: %s\n", EscapeText(fault).c_str());
    }
    if (runs == 0) continue;
    std::printf("  %-13s %9s %9s %9s %10s %9s\n", "level", "cpu time",
                "placement", "tally", "cpu@speed", "ideal");
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      std::vector<double> cpu, model, tally, speed, ideal;
      for (const RunAccount& account : accounts) {
        cpu.push_back(account.cpuShare[rank]);
        model.push_back(account.modelShare[rank]);
        tally.push_back(account.tallyShare[rank]);
        speed.push_back(account.speedShare[rank]);
        ideal.push_back(account.idealShare[rank]);
      }
      std::printf("  %-13s %9.2f %9.2f %9.2f %10.2f %9.2f\n", RankName(rank),
                  Median(cpu), Median(model), Median(tally), Median(speed),
                  Median(ideal));
    }
    int modelHeld = 0, talliesHeld = 0;
    std::vector<double> atIdeal, overIdeal;
    std::map<std::size_t, std::vector<double>> speeds;
    for (const RunAccount& account : accounts) {
      modelHeld += account.modelOff <= 1.0;
      talliesHeld += account.tallyOff <= 3.0;
      atIdeal.push_back(account.atIdeal);
      overIdeal.push_back(account.overIdeal);
      for (std::size_t cpu = 0; cpu < account.speed.size(); ++cpu) {
        if (account.speed[cpu] >= 0) speeds[cpu].push_back(account.speed[cpu]);
      }
    }
    std::printf(
        "  placement model within 1 point of each %slevel's cpu "
        "time in %d of %d runs;\n",
        accounts.front().fairOnly ? "fair " : "", modelHeld, runs);
    std::printf(
        "  tallies within 3 points of cpu time at speed in %d of %d "
        "runs\n",
        talliesHeld, runs);
    if (result.setup.processors > 1) {
      std::printf(
          "  balanced ideal's greatest load (within 1%%) held %.1f%% of the "
          "run, "
          "%.1f%% above it on average\n",
          Median(atIdeal), Median(overIdeal));
    }
    if (accounts.front().idle) {
      std::vector<double> cpu, model, before, turn;
      for (const RunAccount& account : accounts) {
        cpu.push_back(account.cpuShare[0]);
        model.push_back(account.modelShare[0]);
        before.push_back(account.idleBefore);
        turn.push_back(account.idleTurn * 1000);
      }
      std::printf(
          "  IDLE had %.2f%% of the cpu time where its weight of 3 gives "
          "%.2f%%, %.0f%% of it before it\n  took its level; a turn of it "
          "on a processor lasted %.2f ms on average\n",
          Median(cpu), Median(model), Median(before), Median(turn));
    }
    std::string line = "  speeds, entries per second of cpu time:";
    for (const auto& [cpu, values] : speeds) {
      const std::string one = " cpu " + std::to_string(cpu) + " " +
                              DecimalText(Median(values), 0) + " (" +
                              std::to_string(values.size()) + " runs)";
      if (line.size() + one.size() > 98) {
        std::printf("%s\n", line.c_str());
        line = "   ";
      }
      line += one;
    }
    std::printf("%s\n", line.c_str());
  }
}

std::vector<RunStrip> PlacementStrips(const SetupResult& result) {
  std::vector<RunStrip> strips;
  for (std::size_t at = 0; at < result.outcomes.size(); ++at) {
    const RunOutcome& outcome = result.outcomes[at];
    if (!outcome.readable) continue;
    RunStrip strip;
    // A run is marked where any of its levels lies far outside the others.
    if (at < result.outliers.size()) {
      for (const bool far : result.outliers[at]) strip.outlier |= far;
    }
    double entries = 0;
    for (const std::int64_t tally : outcome.report.tallies) entries += tally;
    for (int rank = 0; rank < WORKER_COUNT && entries > 0; ++rank) {
      strip.share[rank] =
          100.0 * outcome.report.tallies[LevelOrder.workerOfRank[rank]] /
          entries;
    }
    strip.placement =
        AccountRun(outcome.sample, nullptr, result.setup.processors).commonest;
    strips.push_back(strip);
  }
  return strips;
}
