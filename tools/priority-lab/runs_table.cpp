// SPDX-License-Identifier: MIT
#include "runs_table.h"

#include <cstdio>

#include "experiment/priority_levels.h"
#include "run_account.h"
#include "tally/tally.h"
#include "text/escape.h"

std::string RunsHeader() {
  std::string header =
      "setup\tprocessors\tcpus\tnice\tpolicy\taccount\trun\tstatus";
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    header += std::string("\t") + ShortLevelName(LevelOrder.workerOfRank[rank]);
  }
  return header +
         "\trose_strictly\tevery_level_ran\treport\tfault"
         "\twall_s\tuser_s\tsys_s\tvoluntary_switches\tinvoluntary_switches" +
         SampleHeader() + "\n";
}

std::string RunsRow(const Setup& setup, const RunOutcome& outcome) {
  const ChildResult& child = outcome.child;
  std::string status = "-";
  if (child.started && child.exited) status = std::to_string(child.exitCode);
  if (child.started && !child.exited) {
    status = "signal " + std::to_string(child.signal);
  }
  std::string row = setup.Name() + "\t" + std::to_string(setup.processors) +
                    "\t" + setup.CpuList() + "\t" + std::to_string(setup.nice) +
                    "\t" + setup.policyName + "\t" +
                    EscapeText(setup.account.name) + "\t" +
                    std::to_string(outcome.run) + "\t" + status;
  if (outcome.readable) {
    // The one definition of rising strictly and every level running.
    TallySummary one;
    AddToSummary(one, outcome.report);
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      row += "\t" + std::to_string(one.tallies[rank][0]);
    }
    row += std::string("\t") + (one.risingStrictly == 1 ? "yes" : "no") + "\t" +
           (one.everyLevelRan == 1 ? "yes" : "no");
  } else {
    for (int rank = 0; rank < WORKER_COUNT + 2; ++rank) row += "\t-";
  }
  row += "\t" + outcome.reportName + "\t" +
         (outcome.fault.empty() ? "-" : EscapeText(outcome.fault));
  if (!child.started) {
    row += "\t-\t-\t-\t-\t-";
  } else {
    char usage[160];
    std::snprintf(usage, sizeof usage, "\t%.3f\t%.3f\t%.3f\t%ld\t%ld",
                  child.wallSeconds, child.userSeconds, child.systemSeconds,
                  child.voluntarySwitches, child.involuntarySwitches);
    row += usage;
  }
  return row +
         SampleColumns(outcome.sample,
                       outcome.readable ? &outcome.report : nullptr,
                       setup.processors) +
         "\n";
}
