// SPDX-License-Identifier: MIT
#include "results/columns.h"

#include "results/words.h"

namespace {

// In both tables: how many runs of the set-up rose strictly, or whether
// this one did.
constexpr char kRoseStrictly[] = "rose_strictly";

SetupColumns AddSetupColumns(TableColumns& table) {
  SetupColumns setup;
  setup.name = table.Add("setup");
  setup.processors = table.Add("processors");
  setup.cpus = table.Add("cpus");
  setup.nice = table.Add("nice");
  setup.policy = table.Add("policy");
  setup.account = table.Add("account");
  return setup;
}

// The placement in plain terms (results/placement_figures.h, RunSplit).
RunsColumns::Split AddSplitColumns(TableColumns& table) {
  RunsColumns::Split split;
  split.split = table.Add("split");
  split.share = table.Add("split_share");
  split.levels = table.Add("split_levels");
  split.levelsShare = table.Add("split_levels_share");
  return split;
}

// The lists of runs.tsv, a figure to a column.
void AddListedColumns(RunsColumns& c) {
  TableColumns& table = c.table;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const std::string name = RankName(rank);
    RunsColumns::Listed& level = c.listed[rank];
    level.cpuCount = table.Add(name + "_cpu_count");
    level.mainCpu = table.Add(name + "_main_cpu");
    level.mainCpuShare = table.Add(name + "_main_cpu_share");
    level.placedCpu = table.Add(name + "_placed_cpu");
  }
  c.commonestShare = table.Add("commonest_share");
  c.placements = table.Add("placements");
  c.speedCpus = table.Add("speed_cpus");
  c.speedLeast = table.Add("speed_least");
  c.speedGreatest = table.Add("speed_greatest");
  c.speedSpread = table.Add("speed_spread");
}

// When a run began, and what else had its processors (results/conditions).
void AddConditionColumns(RunsColumns& c) {
  c.started = c.table.Add("started");
  c.sinceLab = c.table.Add("since_lab_s");
  c.stealShare = c.table.Add("steal_share");
  c.othersShare = c.table.Add("others_share");
  c.ownShare = c.table.Add("own_share");
  c.conditionsFault = c.table.Add("conditions_fault");
}

void AddConditionSummaryColumns(SummaryColumns& c) {
  c.stealMedian = c.table.Add("steal_median");
  c.stealGreatest = c.table.Add("steal_greatest");
  c.othersMedian = c.table.Add("others_median");
  c.othersGreatest = c.table.Add("others_greatest");
  c.ownMedian = c.table.Add("own_median");
  c.ownLeast = c.table.Add("own_least");
}

void AddBesideColumns(RunsColumns& c) {
  TableColumns& table = c.table;
  c.beside = table.Add("beside");
  c.autogroup = table.Add("autogroup");
  c.programShare = table.Add("program_share");
  c.besideShare = table.Add("beside_share");
  c.besideShares = table.Add("beside_shares");
  c.headStart = table.Add("beside_head_start_s");
  c.programModelShare = table.Add("program_model_share");
  c.besideModelShare = table.Add("beside_model_share");
  c.besideModelShares = table.Add("beside_model_shares");
  c.levelsShare = table.Add("levels_share");
  c.levelsModelShare = table.Add("levels_model_share");
}

void AddAllRanColumns(RunsColumns& c) {
  TableColumns& table = c.table;
  c.allRan = table.Add("all_ran_s");
  c.allRanProgramShare = table.Add("all_ran_program_share");
  c.allRanBesideShare = table.Add("all_ran_beside_share");
  c.allRanBesideShares = table.Add("all_ran_beside_shares");
  c.allRanLevelsShare = table.Add("all_ran_levels_share");
  c.endWait = table.Add("end_wait_s");
  c.endWaitProgramShare = table.Add("end_wait_program_share");
  c.endWaitBesideShare = table.Add("end_wait_beside_share");
}

RunsColumns MakeRunsColumns() {
  RunsColumns c;
  TableColumns& table = c.table;
  c.setup = AddSetupColumns(table);
  c.run = table.Add("run");
  c.status = table.Add("status");
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    c.tally[rank] = table.Add(RankName(rank));
  }
  c.roseStrictly = table.Add(kRoseStrictly);
  c.everyLevelRan = table.Add("every_level_ran");
  c.report = table.Add("report");
  c.fault = table.Add("fault");
  c.wall = table.Add("wall_s");
  c.user = table.Add("user_s");
  c.system = table.Add("sys_s");
  c.voluntary = table.Add("voluntary_switches");
  c.involuntary = table.Add("involuntary_switches");
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const std::string name = RankName(rank);
    RunsColumns::Sampled& level = c.sampled[rank];
    level.cpuShare = table.Add(name + "_cpu_share");
    level.modelShare = table.Add(name + "_model_share");
    level.wait = table.Add(name + "_wait_s");
    level.migrations = table.Add(name + "_migrations");
    level.involuntary = table.Add(name + "_involuntary");
    level.cpus = table.Add(name + "_cpus");
  }
  c.sampling = table.Add("sampling");
  c.placement = table.Add("placement");
  c.atIdeal = table.Add("at_ideal");
  c.overIdeal = table.Add("over_ideal");
  c.cpuSpeeds = table.Add("cpu_speeds");
  c.modelOff = table.Add("model_off");
  c.tallyOff = table.Add("tally_off");
  c.tallyCpuOff = table.Add("tally_cpu_off");
  c.sampleFault = table.Add("sample_fault");
  c.split = AddSplitColumns(table);
  AddListedColumns(c);
  AddConditionColumns(c);
  AddBesideColumns(c);
  AddAllRanColumns(c);
  return c;
}

SummaryColumns MakeSummaryColumns() {
  SummaryColumns c;
  TableColumns& table = c.table;
  c.setup = AddSetupColumns(table);
  c.state = table.Add("state");
  c.runsRead = table.Add("runs_read");
  c.runsFailed = table.Add("runs_failed");
  c.runsNotMeasured = table.Add("runs_not_measured");
  c.roseStrictly = table.Add(kRoseStrictly);
  c.roseLow = table.Add("rose_low");
  c.roseHigh = table.Add("rose_high");
  c.medianCoverage = table.Add("median_coverage");
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const std::string name = RankName(rank);
    SummaryColumns::Level& level = c.level[rank];
    level.median = table.Add(name + "_median");
    level.low = table.Add(name + "_low");
    level.high = table.Add(name + "_high");
    level.predicted = table.Add(name + "_predicted");
    level.deviation = table.Add(name + "_deviation");
  }
  c.outliers = table.Add("outliers");
  c.splits = table.Add("splits");
  c.together = table.Add("together");
  c.outlierRuns = table.Add("outlier_runs");
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    c.levelOutliers[rank] =
        table.Add(RankName(rank) + std::string("_outliers"));
  }
  AddConditionSummaryColumns(c);
  return c;
}

}  // namespace

int TableColumns::Add(const std::string& name) {
  names_.push_back(name);
  return Count() - 1;
}

std::string TableColumns::Header() const {
  std::string header;
  for (const std::string& name : names_) {
    header += (header.empty() ? "" : "\t") + name;
  }
  return header + "\n";
}

TableRow::TableRow(const TableColumns& columns)
    : fields_(static_cast<std::size_t>(columns.Count()), kNone) {}

std::string TableRow::Text() const {
  std::string text;
  for (std::size_t at = 0; at < fields_.size(); ++at) {
    text += (at == 0 ? "" : "\t") + fields_[at];
  }
  return text + "\n";
}

const RunsColumns& RunsTsvColumns() {
  static const RunsColumns columns = MakeRunsColumns();
  return columns;
}

const SummaryColumns& SummaryTsvColumns() {
  static const SummaryColumns columns = MakeSummaryColumns();
  return columns;
}
