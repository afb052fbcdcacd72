// SPDX-License-Identifier: MIT
#include "export/beside_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "results/beside_model.h"
#include "results/words.h"
#include "text/escape.h"

namespace {

// How near the model must come to count as holding, in points.
constexpr double kHeldPoints = 1.0;

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle]
                           : (values[middle - 1] + values[middle]) / 2;
}

// One line of the section: the median while all seven levels ran, over
// the whole run, the model's, and in how many runs the model was within
// kHeldPoints of the first.
struct Figure {
  std::vector<double> allRan, whole, model;
  int held = 0;
  void Add(double got, double overall, double modelled) {
    allRan.push_back(got);
    whole.push_back(overall);
    model.push_back(modelled);
    held += std::fabs(got - modelled) <= kHeldPoints;
  }
};

void PrintFigure(const char* name, const Figure& figure) {
  std::printf("  %-13s %9.2f %9.2f %9.2f %5d of %zu\n", name,
              Median(figure.allRan), Median(figure.whole), Median(figure.model),
              figure.held, figure.allRan.size());
}

// The busy programs together, where each was read.
bool BusyTogether(const std::vector<double>& busy, double& all) {
  all = 0;
  for (const double share : busy) {
    if (share < 0) return false;
    all += share;
  }
  return !busy.empty();
}

void PrintSetup(const SetupResult& result) {
  const Setup& setup = result.setup;
  Figure program, busy;
  std::array<Figure, WORKER_COUNT> levels;
  std::vector<double> waits, waitBusy;
  std::string autogroup = kNone;
  for (const RunOutcome& outcome : result.outcomes) {
    const BesideShares got =
        MeasuredWhileAllRan(outcome.sample, setup.processors);
    const BesideShares whole = MeasuredBeside(outcome.sample, setup.processors);
    const BesideShares model =
        ModelledBeside(setup, outcome.sample, outcome.beside);
    if (!got.known || !whole.known || !model.known ||
        got.busy.size() != model.busy.size() ||
        whole.busy.size() != model.busy.size()) {
      continue;
    }
    if (outcome.beside.autogroupEnabled >= 0) {
      autogroup = std::to_string(outcome.beside.autogroupEnabled);
    }
    program.Add(got.program, whole.program, model.program);
    double gotAll = 0, wholeAll = 0, modelAll = 0;
    if (BusyTogether(got.busy, gotAll) && BusyTogether(whole.busy, wholeAll) &&
        BusyTogether(model.busy, modelAll)) {
      busy.Add(gotAll, wholeAll, modelAll);
    }
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      levels[rank].Add(got.level[rank], whole.level[rank], model.level[rank]);
    }
    const EndWait wait = MeasuredEndWait(outcome.sample, setup.processors);
    if (wait.known) waits.push_back(wait.seconds);
    if (wait.known && wait.busy >= 0) waitBusy.push_back(wait.busy);
  }
  std::printf("%s\n  autogroup %s; %zu runs read beside the model\n",
              EscapeText(setup.Description()).c_str(), autogroup.c_str(),
              program.allRan.size());
  if (program.allRan.empty()) return;
  std::printf("  %-13s %9s %9s %9s %13s\n", "share of cpus", "all ran",
              "whole run", "model", "within 1 pt");
  PrintFigure("program", program);
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    PrintFigure(RankName(rank), levels[rank]);
  }
  if (!busy.allRan.empty()) PrintFigure("busy programs", busy);
  if (waits.empty()) return;
  std::printf("  end wait %.3f s", Median(waits));
  if (!waitBusy.empty()) {
    std::printf(", the busy programs %.2f %% in it", Median(waitBusy));
  }
  std::printf(" (medians)\n");
}

}  // namespace

void PrintBesideSection(const std::vector<SetupResult>& results) {
  bool any = false;
  for (const SetupResult& result : results) {
    const Setup& setup = result.setup;
    if (!setup.skipped.empty() || result.outcomes.empty() ||
        (setup.beside.count == 0 && setup.autogroup < 0)) {
      continue;
    }
    if (!any) {
      std::printf(
          "\nshares of the set-up's processors beside busy programs "
          "(medians) while all seven\nlevels ran and over the whole run, "
          "and the hierarchical model's (groups,\nautogroups, then threads "
          "by weight); the end wait: from the first level's end\nto the "
          "last's:\n");
      any = true;
    }
    PrintSetup(result);
  }
}
