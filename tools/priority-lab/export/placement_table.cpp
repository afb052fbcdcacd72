// SPDX-License-Identifier: MIT
#include "export/placement_table.h"

#include <cstdio>
#include <string>

#include "results/placement_figures.h"
#include "results/words.h"
#include "text/escape.h"

namespace {

// How many of its runs were sampled, and why the first other was not.
void PrintSampled(const SetupPlacement& placement) {
  std::printf(
      "  %d of %d runs sampled, %s\n", placement.counted,
      placement.counted + placement.unsampled,
      placement.sampling.empty() ? "none sampled" : placement.sampling.c_str());
  if (!placement.firstFault.empty()) {
    std::printf("  the first not sampled: %s\n",
                EscapeText(placement.firstFault).c_str());
  }
}

void PrintLevels(const SetupPlacement& placement) {
  std::printf("  %-13s %9s %9s %9s %10s %9s\n", "level", "cpu time",
              "placement", "tally", "cpu@speed", "ideal");
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const PlacementMedians& level = placement.levels[rank];
    std::printf("  %-13s %9.2f %9.2f %9.2f %10.2f %9.2f\n", RankName(rank),
                level.cpu, level.model, level.tally, level.speed, level.ideal);
  }
}

// How often the model and the tallies held, and on more than one
// processor how near the balancer came to the ideal.
void PrintHeld(const SetupPlacement& placement, int processors) {
  std::printf(
      "  placement model within 1 point of each %slevel's cpu "
      "time in %d of %d runs;\n",
      placement.fairOnly ? "fair " : "", placement.modelHeld,
      placement.counted);
  std::printf(
      "  tallies within 3 points of cpu time at speed in %d of %d "
      "runs\n",
      placement.talliesHeld, placement.counted);
  if (processors > 1) {
    std::printf(
        "  balanced ideal's greatest load (within 1%%) held %.1f%% of the "
        "run, "
        "%.1f%% above it on average\n",
        placement.atIdeal, placement.overIdeal);
  }
}

void PrintIdle(const SetupPlacement& placement) {
  if (!placement.idle) return;
  std::printf(
      "  IDLE had %.2f%% of the cpu time where its weight of 3 gives "
      "%.2f%%, %.0f%% of it before it\n  took its level; a turn of it "
      "on a processor lasted %.2f ms on average\n",
      placement.levels[0].cpu, placement.levels[0].model, placement.idleBefore,
      placement.idleTurnMs);
}

// The processors' speeds, on lines of at most about 98 characters.
void PrintSpeeds(const SetupPlacement& placement) {
  std::string line = "  speeds, entries per second of cpu time:";
  for (const auto& [cpu, speed] : placement.speeds) {
    const std::string one = " cpu " + std::to_string(cpu) + " " +
                            Format("%.0f", speed.median) + " (" +
                            std::to_string(speed.runs) + " runs)";
    if (line.size() + one.size() > 98) {
      std::printf("%s\n", line.c_str());
      line = "   ";
    }
    line += one;
  }
  std::printf("%s\n", line.c_str());
}

}  // namespace

void PrintPlacementSection(const std::vector<SetupResult>& results) {
  if (!AnySampled(results)) return;
  std::printf(
      "\nprocessor time beside the placement model (medians over the runs, "
      "per cent)\n");
  for (const SetupResult& result : results) {
    const SetupPlacement placement = PlacementOfSetup(result);
    if (placement.counted == 0 && placement.unsampled == 0) continue;
    std::printf("%s\n", result.setup.Description().c_str());
    PrintSampled(placement);
    if (placement.counted == 0) continue;
    PrintLevels(placement);
    PrintHeld(placement, result.setup.processors);
    PrintIdle(placement);
    PrintSpeeds(placement);
  }
}
