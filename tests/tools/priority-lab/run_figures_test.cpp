// SPDX-License-Identifier: MIT
// What the lab makes of runs sampled and read, on runs made up here: each
// run's distances from the placement model and from its time at speed
// over the fair levels alone, its placements named commonest first, the
// balanced ideal reached, a set-up's runs counted as holding the model or
// the tallies, and its runs far outside the others named and marked where
// a failed run came before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "levels_oracle.h"
#include "model/placement.h"
#include "report_of_tallies.h"
#include "results/placement_figures.h"
#include "results/run_account.h"
#include "results/setup_result.h"
#include "weights_oracle.h"

namespace {

// The levels at root, nice 0, by rank: SCHED_IDLE, then nice 4 to -6.
const int kRootNices[kLevels] = {0, 4, 2, 0, -2, -4, -6};

double RootFairWeight() {
  double weight = 0;
  for (int rank = 1; rank < kLevels; ++rank) {
    weight += OracleNiceWeight(kRootNices[rank]);
  }
  return weight;
}

// A run sampled whole: each level (by rank) ran its seconds on its
// processor, all of them in one interval of a second.
RunSample SampledRun(const std::vector<double>& run,
                     const std::vector<int>& cpu) {
  RunSample sample;
  sample.taken = true;
  sample.period = 0.003;
  sample.samplerCpu = 7;
  sample.samples = 2;
  PlacementInterval interval;
  for (int rank = 0; rank < kLevels; ++rank) {
    SampledLevel& level = sample.levels[rank];
    level.placed = rank == 0 ? IdleThread() : FairThread(kRootNices[rank]);
    level.run = run[rank];
    level.onCpu.assign(cpu[rank] + 1, 0.0);
    level.onCpu[cpu[rank]] = run[rank];
    interval.cpu.push_back(cpu[rank]);
    interval.seconds.push_back(run[rank]);
  }
  sample.intervals = {interval};
  sample.intervalSeconds = {1.0};
  return sample;
}

const std::vector<int> kOneProcessor(kLevels, 0);

// The greatest distance between a and b over the fair levels, ranks 1 on.
double FairApart(const std::vector<double>& a, const std::vector<double>& b) {
  double most = 0;
  for (int rank = 1; rank < kLevels; ++rank) {
    most = std::max(most, std::fabs(a[rank] - b[rank]));
  }
  return most;
}

// IDLE took half of one processor and made no entry; the fair levels
// shared the other half by their weights and made entries at one speed.
// IDLE stands furthest from the model and from its time at speed, and is
// no fair level: the distances are the fair levels' alone.
TEST(RunFigures, DistancesAreOverTheFairLevelsAlone) {
  const double fair = RootFairWeight();
  std::vector<double> run = {0.5};
  std::array<std::int64_t, kLevels> tallies = {0};
  for (int rank = 1; rank < kLevels; ++rank) {
    run.push_back(0.5 * OracleNiceWeight(kRootNices[rank]) / fair);
    tallies[rank] = std::llround(run[rank] * 50000);
  }
  const Report report = TalliesOf(tallies);
  const RunAccount account =
      AccountRun(SampledRun(run, kOneProcessor), &report, 1);
  ASSERT_TRUE(account.sampled);
  ASSERT_TRUE(account.hasTallies);
  EXPECT_TRUE(account.fairOnly);
  // By hand: the model deals the second out by weight, IDLE's 3 among
  // them; the time at speed is the time itself on one processor.
  std::vector<double> cpu, model, tally;
  double entries = 0;
  for (const std::int64_t one : tallies) entries += one;
  for (int rank = 0; rank < kLevels; ++rank) {
    const double weight =
        rank == 0 ? kOracleIdleWeight : OracleNiceWeight(kRootNices[rank]);
    cpu.push_back(100 * run[rank]);
    model.push_back(100 * weight / (fair + kOracleIdleWeight));
    tally.push_back(100 * tallies[rank] / entries);
  }
  EXPECT_NEAR(account.modelOff, FairApart(model, cpu), 1e-9);
  EXPECT_NEAR(account.tallyOff, FairApart(tally, cpu), 1e-9);
  EXPECT_NEAR(account.tallyCpuOff, FairApart(tally, cpu), 1e-9);
  // IDLE's own distances are the greatest: counted, they would show.
  EXPECT_GT(std::fabs(model[0] - cpu[0]), account.modelOff + 10);
  EXPECT_GT(std::fabs(tally[0] - cpu[0]), account.tallyOff + 10);
}

// Four placements on two processors, for 0.1, 0.4, 0.3 (in two intervals)
// and 0.2 s: the three commonest named, the commonest first, each with its
// part of the run, and the commonest one's groups for the figure.
RunSample FourPlacements() {
  RunSample sample = SampledRun(std::vector<double>(kLevels, 0.1),
                                std::vector<int>(kLevels, 0));
  const auto interval = [](std::vector<int> cpu) {
    PlacementInterval one;
    one.cpu = std::move(cpu);
    one.seconds.assign(kLevels, 0.01);
    return one;
  };
  sample.intervals = {
      interval({0, 0, 0, 0, 0, 0, 0}), interval({0, 0, 0, 0, 0, 0, 1}),
      interval({0, 0, 0, 0, 0, 1, 1}), interval({-1, -1, -1, -1, -1, -1, 1}),
      interval({0, 0, 0, 0, 0, 1, 1})};
  sample.intervalSeconds = {0.1, 0.4, 0.15, 0.2, 0.15};
  return sample;
}

TEST(RunFigures, PlacementsAreNamedCommonestFirst) {
  const RunAccount account = AccountRun(FourPlacements(), nullptr, 2);
  EXPECT_EQ(account.placement,
            "0:IDLE+LOWEST+BELOW_NORMAL+NORMAL+ABOVE_NORMAL+HIGHEST "
            "1:TIME_CRITICAL 40.0%; "
            "0:IDLE+LOWEST+BELOW_NORMAL+NORMAL+ABOVE_NORMAL "
            "1:HIGHEST+TIME_CRITICAL 30.0%; "
            "1:TIME_CRITICAL 20.0%");
  EXPECT_EQ(account.commonest,
            (std::vector<std::vector<int>>{{0, 1, 2, 3, 4, 5}, {6}}));
}

// On two processors the root levels are evenest as NORMAL, ABOVE_NORMAL
// and HIGHEST on one, the rest on the other: a run placed so all along
// held the ideal the whole run, and was never above it.
TEST(RunFigures, ARunAtTheIdealHeldItAllAlong) {
  const RunAccount account = AccountRun(
      SampledRun(std::vector<double>(kLevels, 0.1), {1, 1, 1, 0, 0, 0, 1}),
      nullptr, 2);
  EXPECT_EQ(account.atIdeal, 100);
  EXPECT_EQ(account.overIdeal, 0);
}

RunOutcome ReadRun(int run, const std::array<std::int64_t, kLevels>& tallies,
                   RunSample sample = RunSample()) {
  RunOutcome outcome;
  outcome.run = run;
  outcome.reportName = "reports/p1-" + std::to_string(run) + ".txt";
  outcome.readable = true;
  outcome.report = TalliesOf(tallies);
  outcome.sample = std::move(sample);
  return outcome;
}

RunOutcome FailedRun(int run) {
  RunOutcome outcome;
  outcome.run = run;
  outcome.reportName = "reports/p1-" + std::to_string(run) + ".txt";
  outcome.fault = "exit status 3";
  return outcome;
}

SetupResult SetupOf(std::vector<RunOutcome> outcomes) {
  SetupResult result;
  result.setup.processors = 1;
  result.setup.cpus = {0};
  result.ran = true;
  for (const RunOutcome& outcome : outcomes) {
    if (outcome.readable) AddToSummary(result.summary, outcome.report);
  }
  result.outcomes = std::move(outcomes);
  return result;
}

// Two runs whose tallies followed their time at speed though the model
// missed it, and one the other way round: the model held in one run, the
// tallies in two.
TEST(RunFigures, ASetupCountsTheModelAndTheTalliesHeldApart) {
  // The levels' times even, the tallies as their times: tallies held.
  const std::vector<double> even(kLevels, 1.0 / kLevels);
  const std::array<std::int64_t, kLevels> evenTallies = {1000, 1000, 1000, 1000,
                                                         1000, 1000, 1000};
  // The times as the weights give them, the tallies even: model held.
  const double all = RootFairWeight() + kOracleIdleWeight;
  std::vector<double> weighted = {kOracleIdleWeight / all};
  for (int rank = 1; rank < kLevels; ++rank) {
    weighted.push_back(OracleNiceWeight(kRootNices[rank]) / all);
  }
  const SetupResult result =
      SetupOf({ReadRun(1, evenTallies, SampledRun(even, kOneProcessor)),
               ReadRun(2, evenTallies, SampledRun(weighted, kOneProcessor)),
               ReadRun(3, evenTallies, SampledRun(even, kOneProcessor))});
  const SetupPlacement placement = PlacementOfSetup(result);
  EXPECT_EQ(placement.counted, 3);
  EXPECT_EQ(placement.modelHeld, 1);
  EXPECT_EQ(placement.talliesHeld, 2);
}

// Run 1 failed, unread; of runs 2 to 7, run 5's BELOW_NORMAL made 1000
// entries where the others made about 4250: run 5 is named and marked,
// never the run whose place it takes among the reports read.
TEST(RunFigures, AnOutlierIsNamedAtItsOwnRunWhenAFailedRunCameFirst) {
  std::vector<RunOutcome> outcomes = {FailedRun(1)};
  for (int run = 2; run <= 7; ++run) {
    std::array<std::int64_t, kLevels> tallies = {134,   2692,  4247, 6722,
                                                 10351, 16303, 25086};
    for (std::int64_t& tally : tallies) tally += 3 * run;
    if (run == 5) tallies[2] = 1000;
    outcomes.push_back(ReadRun(run, tallies));
  }
  std::vector<SetupResult> results = {SetupOf(outcomes)};
  MarkOutliers(results);
  const SetupResult& result = results[0];
  ASSERT_EQ(result.outliers.size(), result.outcomes.size());
  for (std::size_t at = 0; at < result.outcomes.size(); ++at) {
    for (int rank = 0; rank < kLevels; ++rank) {
      EXPECT_EQ(result.outliers[at][rank],
                result.outcomes[at].run == 5 && rank == 2)
          << "run " << result.outcomes[at].run << " rank " << rank;
    }
  }
  const SetupFigures figures = FiguresOfSetup(result);
  EXPECT_EQ(figures.failed, 1);
  EXPECT_EQ(figures.read, 6);
  EXPECT_EQ(figures.outliers,
            std::vector<std::string>{"run 5 BELOW_NORMAL 1000"});
  // The figure's strip: a run per report read, the fourth of them (run
  // 5) marked, no other.
  const std::vector<RunStrip> strips = PlacementStrips(result);
  ASSERT_EQ(strips.size(), 6u);
  for (std::size_t at = 0; at < strips.size(); ++at) {
    EXPECT_EQ(strips[at].outlier, at == 3) << "strip " << at;
  }
}

// The figure's placements of that run: the three commonest, commonest
// first, each processor's levels and the part of the run, as runs.tsv
// names them; the run's number and its processor time beside.
TEST(RunFigures, TheFigureDrawsThePlacementsRunsTsvNames) {
  std::vector<RunOutcome> outcomes = {ReadRun(
      4, {20, 2740, 4240, 6640, 10300, 16200, 25300}, FourPlacements())};
  SetupResult result = SetupOf(outcomes);
  result.setup.processors = 2;
  const std::vector<RunStrip> strips = PlacementStrips(result);
  ASSERT_EQ(strips.size(), 1u);
  const RunStrip& strip = strips[0];
  EXPECT_EQ(strip.run, 4);
  ASSERT_TRUE(strip.timed);
  double time = 0;
  for (const double share : strip.cpuShare) time += share;
  EXPECT_NEAR(time, 100, 1e-9);
  const std::vector<PlacementSpell> expected = {
      {{{0, 1, 2, 3, 4, 5}, {6}}, {0, 1}, 40},
      {{{0, 1, 2, 3, 4}, {5, 6}}, {0, 1}, 30},
      {{{6}}, {1}, 20}};
  ASSERT_EQ(strip.spells.size(), expected.size());
  for (std::size_t at = 0; at < expected.size(); ++at) {
    EXPECT_EQ(strip.spells[at].groups, expected[at].groups) << at;
    EXPECT_EQ(strip.spells[at].cpus, expected[at].cpus) << at;
    EXPECT_NEAR(strip.spells[at].part, expected[at].part, 1e-9) << at;
  }
  EXPECT_EQ(strip.placement, expected[0].groups);
}

}  // namespace
