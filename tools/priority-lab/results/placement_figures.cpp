// SPDX-License-Identifier: MIT
#include "results/placement_figures.h"

#include "results/run_account.h"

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
