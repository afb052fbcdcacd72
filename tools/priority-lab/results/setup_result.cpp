// SPDX-License-Identifier: MIT
#include "results/setup_result.h"

#include <cmath>
#include <map>

#include "model/prediction.h"
#include "results/placement_figures.h"
#include "results/words.h"

namespace {

// Each level's tallies in the runs read, by rank; the outcome each came
// from beside it.
struct Tallies {
  std::array<std::vector<double>, WORKER_COUNT> values;
  std::vector<std::size_t> outcomeOf;
};

// The tallies of the runs read, a set per placement: on more than one
// processor a run whose levels shared processors otherwise is another
// experiment, no outlier of this one's, so each run is judged among the
// runs of its own commonest grouping (SplitOfRun: the same levels
// together, whichever processor held them; those not sampled among
// themselves). On one processor, one set.
std::map<std::string, Tallies> TalliesByPlacement(const SetupResult& result) {
  std::map<std::string, Tallies> sets;
  for (std::size_t at = 0; at < result.outcomes.size(); ++at) {
    const RunOutcome& outcome = result.outcomes[at];
    if (!outcome.readable) continue;
    const std::string placement =
        result.setup.processors > 1
            ? GroupsText(SplitOfRun(outcome.sample).groups)
            : std::string();
    Tallies& tallies = sets[placement];
    TallySummary one;
    AddToSummary(one, outcome.report);
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      tallies.values[rank].push_back(static_cast<double>(one.tallies[rank][0]));
    }
    tallies.outcomeOf.push_back(at);
  }
  return sets;
}

}  // namespace

void MarkOutliers(std::vector<SetupResult>& results) {
  for (SetupResult& result : results) {
    result.outliers.assign(result.outcomes.size(), RunOutliers{});
    for (const auto& [placement, tallies] : TalliesByPlacement(result)) {
      for (int rank = 0; rank < WORKER_COUNT; ++rank) {
        const std::vector<bool> far = FarOutliers(tallies.values[rank]);
        for (std::size_t at = 0; at < far.size(); ++at) {
          result.outliers[tallies.outcomeOf[at]][rank] = far[at];
        }
      }
    }
  }
}

Interval RoseInterval(std::int64_t rose, std::int64_t read) {
  return ClopperPearsonInterval(rose, read, kConfidence);
}

std::string RosePercents(std::int64_t rose, std::int64_t read) {
  const Interval interval = RoseInterval(rose, read);
  if (interval.coverage <= 0) return "";
  return Format("%.0f", std::floor(interval.low * 100)) + "-" +
         Format("%.0f", std::ceil(interval.high * 100)) + "%";
}

SetupFigures FiguresOfSetup(const SetupResult& result) {
  SetupFigures figures;
  const TallySummary& summary = result.summary;
  figures.read = summary.reports;
  for (const RunOutcome& outcome : result.outcomes) {
    figures.failed += !outcome.fault.empty();
    figures.notMeasured += outcome.notMeasured;
  }
  figures.rose = summary.risingStrictly;
  figures.roseInterval = RoseInterval(summary.risingStrictly, summary.reports);
  std::array<double, WORKER_COUNT> predicted;
  predicted.fill(-1);
  // The weights' model is of one processor only.
  if (result.hasModel && result.setup.processors == 1) {
    predicted = PredictedTallies(result.model);
  }
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    LevelRow& level = figures.levels[rank];
    std::vector<double> values;
    for (std::int64_t tally : summary.tallies[rank]) {
      values.push_back(static_cast<double>(tally));
    }
    level.median = SpreadOf(summary.tallies[rank]).median;
    level.interval = MedianInterval(values);
    level.predicted = predicted[rank];
    level.hasDeviation =
        rank != 0 && Deviation(level.median, predicted[rank], level.deviation);
  }
  for (std::size_t at = 0; at < result.outliers.size(); ++at) {
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      if (!result.outliers[at][rank]) continue;
      TallySummary one;
      AddToSummary(one, result.outcomes[at].report);
      figures.outliers.push_back(
          "run " + std::to_string(result.outcomes[at].run) + " " +
          RankName(rank) + " " + std::to_string(one.tallies[rank][0]));
    }
  }
  return figures;
}
