// SPDX-License-Identifier: MIT
#include "export/runs_tsv.h"

#include "export/cells.h"
#include "export/record_json.h"
#include "plot/figures.h"
#include "results/beside_model.h"
#include "results/placement_figures.h"
#include "results/run_account.h"
#include "results/words.h"
#include "tally/tally.h"
#include "text/escape.h"

namespace {

// "-" for nothing, else the count.
std::string KnownCount(long value) {
  return value >= 0 ? std::to_string(value) : kNone;
}

// The processors a level ran on, with its seconds on each: "0:0.200,1:0.300".
std::string CpusText(const SampledLevel& level) {
  std::string cpus;
  for (std::size_t cpu = 0; cpu < level.onCpu.size(); ++cpu) {
    if (level.onCpu[cpu] < 0.0005) continue;
    cpus += (cpus.empty() ? "" : ",") + std::to_string(cpu) + ":" +
            Format("%.3f", level.onCpu[cpu]);
  }
  return cpus.empty() ? kNone : cpus;
}

// Each processor's speed as "0:50000,1:60000".
std::string SpeedsText(const RunAccount& account) {
  std::string speeds;
  for (std::size_t cpu = 0; cpu < account.speed.size(); ++cpu) {
    if (account.speed[cpu] < 0) continue;
    speeds += (speeds.empty() ? "" : ",") + std::to_string(cpu) + ":" +
              Format("%.0f", account.speed[cpu]);
  }
  return speeds.empty() ? kNone : speeds;
}

// What a level's processors come to, a figure each: those it ran on, the
// one it ran longest on and its per cent of the level's time there.
void SetLevelCpuFields(TableRow& row, const RunsColumns::Listed& columns,
                       const SampledLevel& level) {
  int count = 0, main = -1;
  double total = 0;
  for (std::size_t cpu = 0; cpu < level.onCpu.size(); ++cpu) {
    // As CpusText lists them.
    if (level.onCpu[cpu] < 0.0005) continue;
    ++count;
    total += level.onCpu[cpu];
    if (main < 0 || level.onCpu[cpu] > level.onCpu[main]) {
      main = static_cast<int>(cpu);
    }
  }
  row.Set(columns.cpuCount, std::to_string(count));
  if (main >= 0) {
    row.Set(columns.mainCpu, std::to_string(main));
    row.Set(columns.mainCpuShare,
            Format("%.2f", 100.0 * level.onCpu[main] / total));
  }
}

// The processors' speeds as figures: how many had one, the least, the
// greatest, and how far apart in per cent of the least.
void SetSpeedFields(TableRow& row, const RunAccount& account) {
  const RunsColumns& c = RunsTsvColumns();
  int count = 0;
  double least = 0, greatest = 0;
  for (const double speed : account.speed) {
    if (speed < 0) continue;
    least = count == 0 || speed < least ? speed : least;
    greatest = count == 0 || speed > greatest ? speed : greatest;
    ++count;
  }
  row.Set(c.speedCpus, std::to_string(count));
  if (count == 0) return;
  row.Set(c.speedLeast, Format("%.0f", least));
  row.Set(c.speedGreatest, Format("%.0f", greatest));
  if (least > 0) {
    row.Set(c.speedSpread, Format("%.2f", 100.0 * (greatest - least) / least));
  }
}

// The lists' figures, each in a column of its own.
void SetListedFields(TableRow& row, const RunSample& sample,
                     const RunAccount& account) {
  const RunsColumns& c = RunsTsvColumns();
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const RunsColumns::Listed& columns = c.listed[rank];
    SetLevelCpuFields(row, columns, sample.levels[rank]);
    if (account.commonestCpu[rank] >= 0) {
      row.Set(columns.placedCpu, std::to_string(account.commonestCpu[rank]));
    }
  }
  row.Set(c.placements, std::to_string(account.placements));
  if (account.placements > 0) {
    row.Set(c.commonestShare, Format("%.1f", account.commonestShare));
  }
  SetSpeedFields(row, account);
}

std::string StatusOf(const ChildResult& child) {
  if (!child.started) return kNone;
  if (child.exited) return std::to_string(child.exitCode);
  return "signal " + std::to_string(child.signal);
}

void SetTallyFields(TableRow& row, const RunOutcome& outcome) {
  if (!outcome.readable) return;
  const RunsColumns& c = RunsTsvColumns();
  const LevelTallies tallies = TalliesByLevel(outcome.report);
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    row.Set(c.tally[rank], std::to_string(tallies[rank]));
  }
  row.Set(c.roseStrictly, YesNo(RoseStrictly(tallies)));
  row.Set(c.everyLevelRan, YesNo(EveryLevelRan(tallies)));
}

// wait4's account of the child.
void SetUsageFields(TableRow& row, const ChildResult& child) {
  if (!child.started) return;
  const RunsColumns& c = RunsTsvColumns();
  row.Set(c.wall, Format("%.3f", child.wallSeconds));
  row.Set(c.user, Format("%.3f", child.userSeconds));
  row.Set(c.system, Format("%.3f", child.systemSeconds));
  row.Set(c.voluntary, std::to_string(child.voluntarySwitches));
  row.Set(c.involuntary, std::to_string(child.involuntarySwitches));
}

// The placement in plain terms, "-" where it is not known.
void SetSplitFields(TableRow& row, const RunSample& sample) {
  const RunSplit split = SplitOfRun(sample);
  if (!split.known) return;
  const RunsColumns::Split& c = RunsTsvColumns().split;
  row.Set(c.split, split.split);
  row.Set(c.share, Format("%.1f", split.splitShare));
  row.Set(c.levels, GroupsText(split.groups));
  row.Set(c.levelsShare, Format("%.1f", split.groupsShare));
}

// When the run began and what else had its processors.
void SetConditionFields(TableRow& row, const RunOutcome& outcome) {
  const RunsColumns& c = RunsTsvColumns();
  if (!outcome.startedUtc.empty()) row.Set(c.started, outcome.startedUtc);
  if (outcome.sinceLab >= 0) {
    row.Set(c.sinceLab, Format("%.3f", outcome.sinceLab));
  }
  const RunConditions& conditions = outcome.conditions;
  if (conditions.steal >= 0) {
    row.Set(c.stealShare, Format("%.2f", conditions.steal));
  }
  if (conditions.others >= 0) {
    row.Set(c.othersShare, Format("%.2f", conditions.others));
  }
  if (conditions.own >= 0) row.Set(c.ownShare, Format("%.2f", conditions.own));
  if (!conditions.fault.empty()) {
    row.Set(c.conditionsFault, EscapeText(conditions.fault));
  }
}

// Shares as "4.21,6.67", "-" for one not known.
template <typename Shares>
std::string SharesText(const Shares& shares) {
  std::string text;
  for (const double share : shares) {
    text += (text.empty() ? "" : ",") +
            (share >= 0 ? Format("%.2f", share) : std::string(kNone));
  }
  return text.empty() ? kNone : text;
}

// The hierarchical model beside what was measured, the levels' shares of
// the processors among them.
void SetBesideModelFields(TableRow& row, const Setup& setup,
                          const RunOutcome& outcome) {
  const RunsColumns& c = RunsTsvColumns();
  const BesideShares measured =
      MeasuredBeside(outcome.sample, setup.processors);
  if (measured.known) row.Set(c.levelsShare, SharesText(measured.level));
  const BesideShares model =
      ModelledBeside(setup, outcome.sample, outcome.beside);
  if (!model.known) return;
  row.Set(c.levelsModelShare, SharesText(model.level));
  row.Set(c.programModelShare, Format("%.2f", model.program));
  if (setup.beside.count == 0) return;
  double all = 0;
  for (const double share : model.busy) all += share;
  row.Set(c.besideModelShare, Format("%.2f", all));
  row.Set(c.besideModelShares, SharesText(model.busy));
}

// The shares while all seven levels ran, and the end wait after.
void SetAllRanFields(TableRow& row, const Setup& setup,
                     const RunOutcome& outcome) {
  const RunsColumns& c = RunsTsvColumns();
  const BesideShares got =
      MeasuredWhileAllRan(outcome.sample, setup.processors);
  if (!got.known) return;
  row.Set(c.allRan, Format("%.3f", outcome.sample.beside.allRan));
  row.Set(c.allRanProgramShare, Format("%.2f", got.program));
  row.Set(c.allRanLevelsShare, SharesText(got.level));
  const EndWait wait = MeasuredEndWait(outcome.sample, setup.processors);
  row.Set(c.endWait, Format("%.3f", wait.seconds));
  if (wait.seconds > 0) {
    row.Set(c.endWaitProgramShare, Format("%.2f", wait.program));
  }
  if (setup.beside.count == 0) return;
  double all = 0;
  bool whole = true;
  for (const double share : got.busy) {
    whole = whole && share >= 0;
    all += share;
  }
  if (whole && !got.busy.empty()) {
    row.Set(c.allRanBesideShare, Format("%.2f", all));
  }
  if (!got.busy.empty()) row.Set(c.allRanBesideShares, SharesText(got.busy));
  if (wait.busy >= 0) row.Set(c.endWaitBesideShare, Format("%.2f", wait.busy));
}

// What ran beside the run, and the program's share of the processors.
void SetBesideFields(TableRow& row, const Setup& setup,
                     const RunOutcome& outcome) {
  const RunsColumns& c = RunsTsvColumns();
  row.Set(c.beside, BesideText(setup.beside));
  const BesideFacts& facts = outcome.beside;
  if (facts.autogroupEnabled >= 0) {
    row.Set(c.autogroup, std::to_string(facts.autogroupEnabled));
  }
  const BesideSample& sample = outcome.sample.beside;
  const double program =
      ShareOfProcessors(sample.program, sample, setup.processors);
  if (program < 0) return;
  row.Set(c.programShare, Format("%.2f", program));
  if (setup.beside.count == 0) return;
  double all = 0;
  bool whole = true;
  std::string each;
  for (const double seconds : sample.busy) {
    const double share = ShareOfProcessors(seconds, sample, setup.processors);
    whole = whole && share >= 0;
    all += share;
    each += (each.empty() ? "" : ",") +
            (share >= 0 ? Format("%.2f", share) : std::string(kNone));
  }
  if (whole) row.Set(c.besideShare, Format("%.2f", all));
  if (!each.empty()) row.Set(c.besideShares, each);
  row.Set(c.headStart, Format("%.3f", facts.headStart));
}

}  // namespace

std::string RunsHeader() { return RunsTsvColumns().table.Header(); }

void SetSampleFields(TableRow& row, const RunSample& sample,
                     const Report* report, int processors) {
  const RunsColumns& c = RunsTsvColumns();
  const RunAccount account = AccountRun(sample, report, processors);
  row.Set(c.sampling, SamplingText(sample));
  if (!account.sampled) {
    if (sample.taken) row.Set(c.sampleFault, EscapeText(account.fault));
    return;
  }
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const SampledLevel& level = sample.levels[rank];
    const RunsColumns::Sampled& columns = c.sampled[rank];
    row.Set(columns.cpuShare, Format("%.2f", account.cpuShare[rank]));
    row.Set(columns.modelShare, Format("%.2f", account.modelShare[rank]));
    row.Set(columns.wait, Format("%.4f", level.wait));
    row.Set(columns.migrations, KnownCount(level.migrations));
    row.Set(columns.involuntary, KnownCount(level.involuntary));
    row.Set(columns.cpus, CpusText(level));
  }
  if (!account.placement.empty()) row.Set(c.placement, account.placement);
  row.Set(c.atIdeal, Format("%.1f", account.atIdeal));
  row.Set(c.overIdeal, Format("%.1f", account.overIdeal));
  row.Set(c.cpuSpeeds, SpeedsText(account));
  row.Set(c.modelOff, Format("%.2f", account.modelOff));
  if (account.hasTallies) {
    row.Set(c.tallyOff, Format("%.2f", account.tallyOff));
    row.Set(c.tallyCpuOff, Format("%.2f", account.tallyCpuOff));
  }
  SetSplitFields(row, sample);
  SetListedFields(row, sample, account);
}

std::string RunsRow(const Setup& setup, const RunOutcome& outcome) {
  const RunsColumns& c = RunsTsvColumns();
  TableRow row(c.table);
  SetSetupFields(row, c.setup, setup);
  row.Set(c.run, std::to_string(outcome.run));
  row.Set(c.status, StatusOf(outcome.child));
  SetTallyFields(row, outcome);
  row.Set(c.report, outcome.reportName);
  if (!outcome.fault.empty()) row.Set(c.fault, EscapeText(outcome.fault));
  SetUsageFields(row, outcome.child);
  SetSampleFields(row, outcome.sample,
                  outcome.readable ? &outcome.report : nullptr,
                  setup.processors);
  if (outcome.child.started) SetConditionFields(row, outcome);
  SetBesideFields(row, setup, outcome);
  SetBesideModelFields(row, setup, outcome);
  SetAllRanFields(row, setup, outcome);
  return row.Text();
}
