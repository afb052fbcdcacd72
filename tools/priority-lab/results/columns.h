// SPDX-License-Identifier: MIT
// The columns of the lab's tables, each named once and in one order:
// runs.tsv's and summary.tsv's writers fill their rows by them, and
// --compare's reader finds its fields in runs.tsv by the same names.
#ifndef PRIORITY_LAB_RESULTS_COLUMNS_H
#define PRIORITY_LAB_RESULTS_COLUMNS_H

#include <array>
#include <string>
#include <vector>

#include "experiment/priority_levels.h"

// The tables' formats, which record.json names: each raised when one of
// its columns is renamed, removed, or changes meaning or unit, not when
// one is added (scripts find columns by the header's names). summary.tsv's
// 2 gives its intervals and coverage in per cent, no longer as fractions.
inline constexpr int kRunsTsvFormat = 1;
inline constexpr int kSummaryTsvFormat = 2;

// A table's columns, in order.
class TableColumns {
 public:
  // A column after the others: its place in every row.
  int Add(const std::string& name);
  int Count() const { return static_cast<int>(names_.size()); }
  const std::string& Name(int column) const { return names_[column]; }
  // The header: the names, tab-separated, and a newline.
  std::string Header() const;

 private:
  std::vector<std::string> names_;
};

// A row of such a table, filled column by column in any order; a field
// not filled is kNone.
class TableRow {
 public:
  explicit TableRow(const TableColumns& columns);
  // text must hold no tab or newline: the writers escape what they copy.
  void Set(int column, const std::string& text) { fields_[column] = text; }
  const std::string& Field(int column) const { return fields_[column]; }
  // The fields, tab-separated, and a newline.
  std::string Text() const;

 private:
  std::vector<std::string> fields_;
};

// The set-up's columns, first in both tables.
struct SetupColumns {
  int name = 0, processors = 0, cpus = 0, nice = 0, policy = 0, account = 0;
};

// runs.tsv: the set-up, the run, its exit status, the tallies in level
// order, whether they rose strictly and every level ran, the report and
// the fault, the child's wall, user and system seconds and its voluntary
// and involuntary context switches (wait4's rusage), then the sampler's
// columns: per level its share of the workers' processor time and the
// placement model's, its wait, migrations, involuntary switches and the
// processors it ran on, then how it was sampled, the commonest placements,
// the balanced ideal, the processors' speeds, the distances and why a run
// was not sampled; then the placement in plain terms, for scripts that do
// not parse the placement string: the commonest split by count ("5+2"),
// the part of the run in it, the levels that shared a processor in its
// commonest grouping ("IDLE+LOWEST|NORMAL") and the part of the run in that;
// last, when it began (UTC, and seconds since the lab began) and its
// conditions: the hypervisor's, the other tasks' and its own share of its
// processors, in per cent, and why they were not measured.
struct RunsColumns {
  TableColumns table;
  SetupColumns setup;
  int run = 0, status = 0;
  std::array<int, WORKER_COUNT> tally{};  // by rank
  int roseStrictly = 0, everyLevelRan = 0, report = 0, fault = 0;
  int wall = 0, user = 0, system = 0, voluntary = 0, involuntary = 0;
  struct Sampled {
    int cpuShare = 0, modelShare = 0, wait = 0, migrations = 0, involuntary = 0,
        cpus = 0;
  };
  std::array<Sampled, WORKER_COUNT> sampled{};  // by rank
  int sampling = 0, placement = 0, atIdeal = 0, overIdeal = 0, cpuSpeeds = 0,
      modelOff = 0, tallyOff = 0, tallyCpuOff = 0, sampleFault = 0;
  struct Split {
    int split = 0, share = 0, levels = 0, levelsShare = 0;
  };
  Split split;
  // What the lists above say, a figure to a column for scripts: per level
  // the processors it ran on, the one it ran longest on and its per cent
  // of the level's time there, and the processor it had in the commonest
  // placement; then that placement's per cent of the run, how many
  // placements there were, and the processors' speeds: how many had one,
  // the least, the greatest and how far apart (per cent of the least).
  struct Listed {
    int cpuCount = 0, mainCpu = 0, mainCpuShare = 0, placedCpu = 0;
  };
  std::array<Listed, WORKER_COUNT> listed{};  // by rank
  int commonestShare = 0, placements = 0, speedCpus = 0, speedLeast = 0,
      speedGreatest = 0, speedSpread = 0;
  int started = 0, sinceLab = 0, stealShare = 0, othersShare = 0, ownShare = 0,
      conditionsFault = 0;
  // What ran beside the run: the entry of --beside, the autogroup setting
  // in force, the program's share of the set-up's processors, the busy
  // programs' together and each one's, and their head start; then the
  // hierarchical model's of the program, the busy programs together and
  // each, and each level's share of the processors measured and modelled.
  int beside = 0, autogroup = 0, programShare = 0, besideShare = 0,
      besideShares = 0, headStart = 0, programModelShare = 0,
      besideModelShare = 0, besideModelShares = 0, levelsShare = 0,
      levelsModelShare = 0;
  // The same while all seven levels ran (the seconds of that window, the
  // program's, the busy programs' together and each, each level's), and
  // the end wait after it: its seconds, the workers' and the busy
  // programs' share in it.
  int allRan = 0, allRanProgramShare = 0, allRanBesideShare = 0,
      allRanBesideShares = 0, allRanLevelsShare = 0, endWait = 0,
      endWaitProgramShare = 0, endWaitBesideShare = 0;
};

const RunsColumns& RunsTsvColumns();

// summary.tsv: the set-up, its state, its runs read and failed (and how
// many of those were not measured), how many
// rose strictly with that proportion's interval and the medians' coverage
// (in per cent, as every share of both tables),
// per level the median with its interval, the weights' prediction and the
// median's deviation from it, the runs far outside the others, and on more
// than one processor the placement splits and the levels most together;
// last, the runs' conditions: the median and greatest share of the
// hypervisor and of other tasks, and the median and least of the runs' own.
struct SummaryColumns {
  TableColumns table;
  SetupColumns setup;
  int state = 0, runsRead = 0, runsFailed = 0, runsNotMeasured = 0,
      roseStrictly = 0, roseLow = 0, roseHigh = 0, medianCoverage = 0;
  struct Level {
    int median = 0, low = 0, high = 0, predicted = 0, deviation = 0;
  };
  std::array<Level, WORKER_COUNT> level{};  // by rank
  int outliers = 0;
  // The placement splits of its runs read, the commonest first, each as
  // SPLIT:RUNS:ROSE ("5+2:3:1,4+3:2:0"), and the two levels most often on
  // one processor with the mean part of the run they were
  // ("HIGHEST+TIME_CRITICAL:78.2").
  int splits = 0, together = 0;
  // The outliers counted for scripts: the runs with any, and per level the
  // runs in which that level's tally is one.
  int outlierRuns = 0;
  std::array<int, WORKER_COUNT> levelOutliers{};  // by rank
  int stealMedian = 0, stealGreatest = 0, othersMedian = 0, othersGreatest = 0,
      ownMedian = 0, ownLeast = 0;
};

const SummaryColumns& SummaryTsvColumns();

#endif
