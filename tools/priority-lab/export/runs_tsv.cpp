// SPDX-License-Identifier: MIT
#include "export/runs_tsv.h"

#include <cstdio>

#include "experiment/priority_levels.h"
#include "plot/figures.h"
#include "report/escape.h"
#include "results/run_account.h"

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
