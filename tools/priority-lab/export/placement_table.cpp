// SPDX-License-Identifier: MIT
#include "export/placement_table.h"

#include <cstdio>
#include <string>

#include "export/cells.h"
#include "results/placement_figures.h"
#include "results/verdict.h"
#include "results/words.h"
#include "text/escape.h"

namespace {

// The runs whose placement is told one by one; the rest are in runs.tsv.
constexpr std::size_t kRunsTold = 10;
// The splits whose levels are shown side by side: three fit 99 columns.
constexpr std::size_t kSplitsShown = 3;
constexpr std::size_t kPairsTold = 3;

std::string Runs(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " run" : " runs");
}

std::string Percent(double value) { return Format("%.0f", value) + " %"; }

// Per run: its commonest split, for how much of it, and the levels that
// shared each processor in its commonest grouping of that split.
void PrintRunSplits(FILE* out, const SetupSplits& splits) {
  for (std::size_t at = 0; at < splits.runs.size() && at < kRunsTold; ++at) {
    const NumberedSplit& run = splits.runs[at];
    std::fputs(
        Wrapped("run " + std::to_string(run.run) + ": " + run.split.split +
                    " for " + Percent(run.split.splitShare) +
                    " of the run; its commonest grouping " +
                    GroupsText(run.split.groups, " | ") + " (" +
                    Percent(run.split.groupsShare) + ")",
                kTextWidth, "  ", "      ")
            .c_str(),
        out);
  }
  if (splits.runs.size() > kRunsTold) {
    std::fprintf(out, "  and %zu runs more: runs.tsv's split columns\n",
                 splits.runs.size() - kRunsTold);
  }
}

// The splits by count, and the levels most often on one processor.
void PrintSplitCounts(FILE* out, const SetupSplits& splits) {
  std::string line = "splits, each run's commonest:";
  for (std::size_t at = 0; at < splits.splits.size(); ++at) {
    const SplitRuns& split = splits.splits[at];
    line += std::string(at ? "," : "") + " " + split.split + " in " +
            Runs(split.runs.size()) + " (for " + Percent(split.share) +
            " of each, median; " + std::to_string(split.rose) +
            " rose strictly)";
  }
  if (splits.unknown > 0) {
    line +=
        "; " + Runs(static_cast<std::size_t>(splits.unknown)) + " not known";
  }
  std::fputs(Wrapped(line, kTextWidth, "  ", "    ").c_str(), out);
  line = "most often on one processor:";
  for (std::size_t at = 0; at < splits.pairs.size() && at < kPairsTold; ++at) {
    const LevelPair& pair = splits.pairs[at];
    line += std::string(at ? "," : "") + " " + RankName(pair.low) + "+" +
            RankName(pair.high) + " " + Percent(pair.share) +
            " of the time (most of the run in " + std::to_string(pair.runs) +
            " of " + std::to_string(splits.known) + ")";
  }
  std::fputs(Wrapped(line, kTextWidth, "  ", "    ").c_str(), out);
}

// Per split, per level: its processor time, what the weights give it where
// the runs put it, and its tally, medians in per cent.
void PrintSplitLevels(FILE* out, const SetupSplits& splits) {
  std::string head = std::string(15, ' ');
  std::string under = head;
  std::size_t shown = 0;
  for (const SplitRuns& split : splits.splits) {
    if (shown == kSplitsShown) break;
    if (split.withTallies == 0) continue;
    ++shown;
    const std::string title =
        split.split + " (" + Runs(static_cast<std::size_t>(split.withTallies)) +
        ")";
    head += Padded(title, 26, true);
    under += "   cpu time weights  tally";
  }
  if (shown == 0) return;
  std::fprintf(
      out,
      "  by split: each level's cpu time, what the weights give it where the "
      "runs put it (the\n  placement model) and its tally, medians in per "
      "cent\n");
  std::fprintf(out, "%s\n%s\n", head.c_str(), under.c_str());
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    std::string line = "  " + std::string(RankName(rank));
    line += std::string(15 - line.size(), ' ');
    shown = 0;
    for (const SplitRuns& split : splits.splits) {
      if (shown == kSplitsShown) break;
      if (split.withTallies == 0) continue;
      ++shown;
      const PlacementMedians& level = split.levels[rank];
      line += Format("%11.2f", level.cpu) + Format("%8.2f", level.model) +
              Format("%7.2f", level.tally);
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
}

// On more than one processor, the placement in plain terms.
void PrintSplits(FILE* out, const SetupResult& result) {
  const SetupSplits splits = SplitsOfSetup(result);
  if (splits.known == 0) return;
  PrintSplitCounts(out, splits);
  PrintRunSplits(out, splits);
  PrintSplitLevels(out, splits);
}

// How many of its runs were sampled, and why the first other was not.
void PrintSampled(FILE* out, const SetupPlacement& placement) {
  std::fprintf(
      out, "  %d of %d runs sampled, %s\n", placement.counted,
      placement.counted + placement.unsampled,
      placement.sampling.empty() ? "none sampled" : placement.sampling.c_str());
  if (!placement.firstFault.empty()) {
    std::fprintf(out, "  the first not sampled: %s\n",
                 EscapeText(placement.firstFault).c_str());
  }
}

void PrintLevels(FILE* out, const SetupPlacement& placement) {
  std::fprintf(out, "  %-13s %9s %9s %9s %10s %9s\n", "level", "cpu time",
               "placement", "tally", "cpu@speed", "ideal");
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const PlacementMedians& level = placement.levels[rank];
    std::fprintf(out, "  %-13s %9.2f %9.2f %9.2f %10.2f %9.2f\n",
                 RankName(rank), level.cpu, level.model, level.tally,
                 level.speed, level.ideal);
  }
}

// How often the model and the tallies held, and on more than one
// processor how near the balancer came to the ideal.
void PrintHeld(FILE* out, const SetupPlacement& placement, int processors) {
  std::fprintf(out,
               "  placement model within 1 point of each %slevel's cpu "
               "time in %d of %d runs;\n",
               placement.fairOnly ? "fair " : "", placement.modelHeld,
               placement.counted);
  std::fprintf(out,
               "  tallies within 3 points of cpu time at speed in %d of %d "
               "runs\n",
               placement.talliesHeld, placement.counted);
  if (processors > 1) {
    std::fprintf(
        out,
        "  balanced ideal's greatest load (within 1%%) held %.1f%% of the "
        "run, "
        "%.1f%% above it on average\n",
        placement.atIdeal, placement.overIdeal);
  }
}

void PrintIdle(FILE* out, const SetupPlacement& placement) {
  if (!placement.idle) return;
  std::fprintf(out,
               "  IDLE had %.2f%% of the cpu time where its weight of 3 gives "
               "%.2f%%, %.0f%% of it before it\n  took its level; a turn of it "
               "on a processor lasted %.2f ms on average\n",
               placement.levels[0].cpu, placement.levels[0].model,
               placement.idleBefore, placement.idleTurnMs);
}

// The processors' speeds, on lines of at most about 98 characters.
void PrintSpeeds(FILE* out, const SetupPlacement& placement) {
  std::string line = "  speeds, entries per second of cpu time:";
  for (const auto& [cpu, speed] : placement.speeds) {
    const std::string one = " cpu " + std::to_string(cpu) + " " +
                            Format("%.0f", speed.median) + " (" +
                            std::to_string(speed.runs) + " runs)";
    if (line.size() + one.size() > 98) {
      std::fprintf(out, "%s\n", line.c_str());
      line = "   ";
    }
    line += one;
  }
  std::fprintf(out, "%s\n", line.c_str());
}

}  // namespace

void PrintPlacementSection(const std::vector<SetupResult>& results, FILE* out) {
  if (!AnySampled(results)) return;
  std::fprintf(
      out,
      "\nprocessor time beside the placement model (medians over the runs, "
      "per cent)\n");
  for (const SetupResult& result : results) {
    const SetupPlacement placement = PlacementOfSetup(result);
    if (placement.counted == 0 && placement.unsampled == 0) continue;
    std::fprintf(out, "%s\n", result.setup.Description().c_str());
    PrintSampled(out, placement);
    if (placement.counted == 0) continue;
    PrintLevels(out, placement);
    PrintHeld(out, placement, result.setup.processors);
    if (result.setup.processors > 1) PrintSplits(out, result);
    PrintIdle(out, placement);
    PrintSpeeds(out, placement);
  }
}
