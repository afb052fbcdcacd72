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

// One line of the section: the measured median, the model's, and in how
// many runs the model was within kHeldPoints.
struct Figure {
  std::vector<double> measured, model;
  int held = 0;
  void Add(double got, double modelled) {
    measured.push_back(got);
    model.push_back(modelled);
    held += std::fabs(got - modelled) <= kHeldPoints;
  }
};

void PrintFigure(const char* name, const Figure& figure) {
  std::printf("  %-13s %9.2f %9.2f %5d of %zu\n", name, Median(figure.measured),
              Median(figure.model), figure.held, figure.measured.size());
}

void PrintSetup(const SetupResult& result) {
  const Setup& setup = result.setup;
  Figure program, busy;
  std::array<Figure, WORKER_COUNT> levels;
  std::string autogroup = kNone;
  for (const RunOutcome& outcome : result.outcomes) {
    const BesideShares got = MeasuredBeside(outcome.sample, setup.processors);
    const BesideShares model =
        ModelledBeside(setup, outcome.sample, outcome.beside);
    if (!got.known || !model.known || got.busy.size() != model.busy.size()) {
      continue;
    }
    if (outcome.beside.autogroupEnabled >= 0) {
      autogroup = std::to_string(outcome.beside.autogroupEnabled);
    }
    program.Add(got.program, model.program);
    double gotAll = 0, modelAll = 0;
    bool whole = true;
    for (std::size_t at = 0; at < got.busy.size(); ++at) {
      whole = whole && got.busy[at] >= 0;
      gotAll += got.busy[at];
      modelAll += model.busy[at];
    }
    if (whole && !got.busy.empty()) busy.Add(gotAll, modelAll);
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      levels[rank].Add(got.level[rank], model.level[rank]);
    }
  }
  std::printf("%s\n  autogroup %s; %zu runs read beside the model\n",
              EscapeText(setup.Description()).c_str(), autogroup.c_str(),
              program.measured.size());
  if (program.measured.empty()) return;
  std::printf("  %-13s %9s %9s %13s\n", "share of cpus", "measured", "model",
              "within 1 pt");
  PrintFigure("program", program);
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    PrintFigure(RankName(rank), levels[rank]);
  }
  if (!busy.measured.empty()) PrintFigure("busy programs", busy);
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
          "(medians), and the\nhierarchical model's (groups, autogroups, "
          "then threads by weight):\n");
      any = true;
    }
    PrintSetup(result);
  }
}
