// SPDX-License-Identifier: MIT
#include "summary.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/prediction.h"
#include "placement_summary.h"
#include "plot/summary_svg.h"
#include "text/escape.h"

namespace {

// The table's columns: the set-up's name, its runs read and failed, rose
// strictly k/n with its interval, and a median per level: 99 columns.
constexpr int kNameWidth = 21;
// Wide enough for "9999/9999"; the text is set flush right, so the slash moves with the number of
// digits after it.
constexpr int kRunsWidth = 9;
// Fits the text of RoseText up to three digits a side, such as "100/100 96-100%", which is 15
// characters.
constexpr int kRoseWidth = 15;
// 21 + 1 + 9 + 2 + 15 = 48. The 1 and the 2 are the gaps that HeaderLines and TableRow write
// between their cells. Change a gap there and this must follow, or the medians' heading and the
// prediction line no longer stand over the level columns.
constexpr int kLeftWidth = kNameWidth + 1 + kRunsWidth + 2 + kRoseWidth;

// Each level's tallies in the runs read, by rank; the outcome each came
// from beside it.
struct Tallies {
  // Indexed by rank, then by position among the readable runs. The lists of all ranks and
  // outcomeOf grow together, so one position means the same run in each.
  std::array<std::vector<double>, WORKER_COUNT> values;
  std::vector<std::size_t> outcomeOf;
};

// Puts each readable report through a summary of its own to get at that run's tallies. With
// outcomes 0 and 2 readable and 1 not, outcomeOf is {0, 2}, and values[rank][1] belongs to outcome
// 2.
Tallies TalliesOf(const SetupResult& result) {
  Tallies tallies;
  for (std::size_t at = 0; at < result.outcomes.size(); ++at) {
    const RunOutcome& outcome = result.outcomes[at];
    if (!outcome.readable) continue;
    TallySummary one;
    AddToSummary(one, outcome.report);
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      // The summary was new for this run and holds one report, hence index 0.
      tallies.values[rank].push_back(static_cast<double>(one.tallies[rank][0]));
    }
    tallies.outcomeOf.push_back(at);
  }
  return tallies;
}

// The format must take exactly one double. Text beyond 63 characters would be cut, not overrun the
// buffer.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Width is counted in bytes. Text as long as its column or longer is returned whole, so it pushes
// what follows to the right rather than lose characters.
std::string Padded(const std::string& text, int width, bool right) {
  const int room = width - static_cast<int>(text.size());
  if (room <= 0) return text;
  return right ? std::string(room, ' ') + text : text + std::string(room, ' ');
}

std::string Count(std::int64_t value) { return std::to_string(value); }

// As "12/15 55-93%": the interval in whole per cent, low rounded down and
// high up, so that the printed interval holds the computed one.
std::string RoseText(const SetupFigures& figures) {
  std::string text = Count(figures.rose) + "/" + Count(figures.read);
  // A coverage of 0 stands for no interval, and the bare fraction is the whole text. Otherwise a
  // low of 0.541 prints as 54 and a high of 0.923 as 93.
  if (figures.roseInterval.coverage > 0) {
    text += " " + Format("%.0f", std::floor(figures.roseInterval.low * 100)) +
            "-" + Format("%.0f", std::ceil(figures.roseInterval.high * 100)) +
            "%";
  }
  return text;
}

// A level's name in two lines, split after its "_".
std::string LevelTop(int rank) {
  // The "_" stays on the upper line, so "AB_CD" becomes "AB_" over "CD". A name without one leaves
  // this line empty and goes whole to LevelBottom.
  const std::string name = ShortLevelName(LevelOrder.workerOfRank[rank]);
  const std::size_t split = name.find('_');
  return split == std::string::npos ? "" : name.substr(0, split + 1);
}

std::string LevelBottom(int rank) {
  const std::string name = ShortLevelName(LevelOrder.workerOfRank[rank]);
  const std::size_t split = name.find('_');
  return split == std::string::npos ? name : name.substr(split + 1);
}

// Room for a tally of a full log (65535) and the level's name.
int LevelWidth(int rank) {
  // Six is five digits and a space before them. A longer half of the name widens the column: a
  // half of 7 characters gives 8. Header, medians and predictions all take their width from here,
  // which keeps them in line.
  return std::max<int>(6, static_cast<int>(std::max(LevelTop(rank).size(),
                                                    LevelBottom(rank).size())) +
                              1);
}

std::string HeaderLines() {
  std::string top = Padded("", kNameWidth, false) + " " +
                    Padded("runs", kRunsWidth, true) + "  " +
                    Padded("rose strictly", kRoseWidth, false);
  std::string bottom = Padded("set-up", kNameWidth, false) + " " +
                       Padded("ok/failed", kRunsWidth, true) + "  " +
                       Padded("k/n, 95 %", kRoseWidth, false);
  // The level cells carry no separator of their own; the gap is the spare character in LevelWidth.
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    top += Padded(LevelTop(rank), LevelWidth(rank), true);
    bottom += Padded(LevelBottom(rank), LevelWidth(rank), true);
  }
  // The medians' line, over their columns.
  std::string above = Padded("", kLeftWidth, false);
  above += "median entries of the runs read";
  return above + "\n" + top + "\n" + bottom + "\n";
}

std::string TableRow(const SetupResult& result, const SetupFigures& figures) {
  std::string row;
  // Escaped before it is measured, since the escaped text is what takes up the column.
  const std::string name = EscapeText(result.setup.Name());
  const bool own = static_cast<int>(name.size()) > kNameWidth;
  // A name too long for its column has a line of its own.
  if (own) row += name + "\n";
  // When the name stood on its own line, a blank cell takes its place so that the figures stay in
  // their columns.
  row += Padded(own ? "" : name, kNameWidth, false) + " " +
         Padded(Count(figures.read) + "/" + Count(figures.failed), kRunsWidth,
                true) +
         "  " + Padded(RoseText(figures), kRoseWidth, false);
  bool predicts = false;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const LevelRow& level = figures.levels[rank];
    // With no run read there is no median to tell, and "-" keeps a 0 from looking like a measured
    // one.
    row += Padded(figures.read > 0 ? Count(level.median) : "-",
                  LevelWidth(rank), true);
    // A negative prediction means none, as FiguresOfSetup fills it in. One level with a prediction
    // is enough for the second line; the others then show "-".
    predicts = predicts || level.predicted >= 0;
  }
  row += "\n";
  // The weights' prediction under the medians, for one processor only.
  if (predicts) {
    row += Padded("  by the weights", kLeftWidth, false);
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      const LevelRow& level = figures.levels[rank];
      row +=
          Padded(level.predicted >= 0 ? Format("%.0f", level.predicted) : "-",
                 LevelWidth(rank), true);
    }
    row += "\n";
  }
  return row;
}

// Gives two fields in either case, so that a row of summary.tsv keeps its number of columns when
// there is no interval.
std::string Field(const Interval& interval, const char* format) {
  if (interval.coverage <= 0) return "-\t-";
  return Format(format, interval.low) + "\t" + Format(format, interval.high);
}

}  // namespace

// Must run before the figures are taken: FiguresOfSetup lists only what is marked here. Each level
// is judged by itself, among the readable runs of one set-up.
void MarkOutliers(std::vector<SetupResult>& results) {
  for (SetupResult& result : results) {
    // One entry per outcome, readable or not, so that outliers and outcomes share an index.
    // Assigning afresh also drops the marks of an earlier call.
    result.outliers.assign(result.outcomes.size(), RunOutliers{});
    const Tallies tallies = TalliesOf(result);
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      const std::vector<bool> far = FarOutliers(tallies.values[rank]);
      for (std::size_t at = 0; at < far.size(); ++at) {
        // far counts readable runs only, so outcomeOf leads back to the outcome: with outcome 1
        // unreadable, position 1 marks outcome 2.
        result.outliers[tallies.outcomeOf[at]][rank] = far[at];
      }
    }
  }
}

// The one source of figures for both the printed table and summary.tsv, so the two cannot
// disagree. Counts and medians come from the set-up's summary, failures and outliers from its
// outcomes.
SetupFigures FiguresOfSetup(const SetupResult& result) {
  SetupFigures figures;
  const TallySummary& summary = result.summary;
  figures.read = summary.reports;
  for (const RunOutcome& outcome : result.outcomes) {
    // Adds 1 for an outcome with a fault; failures are counted by themselves, not as the outcomes
    // left over from those read.
    figures.failed += !outcome.fault.empty();
  }
  figures.rose = summary.risingStrictly;
  figures.roseInterval =
      WilsonInterval(summary.risingStrictly, summary.reports);
  std::array<double, WORKER_COUNT> predicted;
  // -1 marks "no prediction". Readers test for >= 0, so a predicted tally of 0 still counts as
  // one.
  predicted.fill(-1);
  // The weights' model is of one processor only.
  if (result.hasModel && result.setup.processors == 1) {
    predicted = PredictedTallies(result.model);
  }
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    LevelRow& level = figures.levels[rank];
    std::vector<double> values;
    // MedianInterval is given doubles, while SpreadOf takes the tallies as they are.
    for (std::int64_t tally : summary.tallies[rank]) {
      values.push_back(static_cast<double>(tally));
    }
    level.median = SpreadOf(summary.tallies[rank]).median;
    level.interval = MedianInterval(values);
    level.predicted = predicted[rank];
    // Rank 0 never has a deviation: the test stops before Deviation is called. For the others its
    // result says whether level.deviation was filled in, so readers must look at hasDeviation
    // first.
    level.hasDeviation =
        rank != 0 && Deviation(level.median, predicted[rank], level.deviation);
  }
  // Bounded by the marks, not the outcomes: without MarkOutliers the list is simply empty.
  for (std::size_t at = 0; at < result.outliers.size(); ++at) {
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      if (!result.outliers[at][rank]) continue;
      // The marks say only which run and level, so the tally is taken from the report again.
      TallySummary one;
      AddToSummary(one, result.outcomes[at].report);
      figures.outliers.push_back("run " +
                                 std::to_string(result.outcomes[at].run) + " " +
                                 ShortLevelName(LevelOrder.workerOfRank[rank]) +
                                 " " + std::to_string(one.tallies[rank][0]));
    }
  }
  return figures;
}

// Set-ups that ran go into the table with their failures below them; those skipped or never begun
// are gathered apart and follow it. The order within each group is that of results.
std::string SummaryTable(const std::vector<SetupResult>& results) {
  std::string table;
  std::string others;
  for (const SetupResult& result : results) {
    const Setup& setup = result.setup;
    // Tested before ran, so a skipped set-up is told with its reason and not as one the stop
    // prevented.
    if (!setup.skipped.empty()) {
      others += setup.Description() +
                ": skipped: " + EscapeText(setup.skipped) + "\n";
      continue;
    }
    if (!result.ran) {
      others += setup.Description() + ": not run, the lab was stopped\n";
      continue;
    }
    const SetupFigures figures = FiguresOfSetup(result);
    table += TableRow(result, figures);
    if (result.stopped) {
      table += "  stopped: the run it ended is not counted\n";
    }
    if (!result.modelFault.empty()) {
      // The model's name may be empty although it failed; a general word then stands in for it.
      table += "  failed: " +
               (result.modelName.empty() ? std::string("its model")
                                         : result.modelName) +
               ": " + EscapeText(result.modelFault) + "\n";
    }
    for (const RunOutcome& outcome : result.outcomes) {
      if (outcome.fault.empty()) continue;
      table += "  failed: " + outcome.reportName + ": " +
               EscapeText(outcome.fault) + "\n";
      if (!outcome.stderrName.empty()) {
        table += std::string(outcome.stderrEmpty
                                 ? "    its standard error is empty: "
                                 : "    its standard error in ") +
                 outcome.stderrName + "\n";
      }
    }
    if (!figures.outliers.empty()) {
      table += "  far outside the others (3 IQR):";
      for (std::size_t at = 0; at < figures.outliers.size(); ++at) {
        table += (at == 0 ? " " : ", ") + figures.outliers[at];
      }
      table += "\n";
    }
  }
  // Heading and footnote are added last, when it is known that there is a row for them. If no
  // set-up ran, only the other lines are returned.
  if (!table.empty()) {
    table = HeaderLines() + table +
            "rose strictly: of the runs read, with its Wilson 95 % interval; "
            "each median's interval\n"
            "(order statistics) and, on one processor, its deviation from "
            "the model are in summary.tsv\n";
  }
  return table + others;
}

// Every set-up has a row here, skipped ones too. A row has 13 fields, five per level and the
// outliers: 13 + 5 * 7 + 1 = 49. Header and rows are built separately, so a new field has to be
// added to both at the same place.
std::string SummaryTsvOfLab(const std::vector<SetupResult>& results) {
  std::string text =
      "setup\tprocessors\tcpus\tnice\tpolicy\taccount\tstate\truns_read\t"
      "runs_failed\trose_strictly\trose_low\trose_high\tmedian_coverage";
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const std::string name = ShortLevelName(LevelOrder.workerOfRank[rank]);
    for (const char* field :
         {"_median", "_low", "_high", "_predicted", "_deviation"}) {
      text += "\t" + name + field;
    }
  }
  text += "\toutliers\n";
  for (const SetupResult& result : results) {
    const Setup& setup = result.setup;
    // The first case that holds wins. "stopped" has to come before "ran", because a set-up whose
    // run was ended by the stop had begun as well.
    const std::string state = !setup.skipped.empty() ? "skipped"
                              : !result.ran          ? "not run"
                              : result.stopped       ? "stopped"
                                                     : "ran";
    text += EscapeText(setup.Name()) + "\t" + std::to_string(setup.processors) +
            "\t" + setup.CpuList() + "\t" + std::to_string(setup.nice) + "\t" +
            setup.policyName + "\t" + EscapeText(setup.account.name) + "\t" +
            state;
    // Reached for set-ups that never ran too, so FiguresOfSetup and its helpers have to cope with
    // no outcomes and no tallies.
    const SetupFigures figures = FiguresOfSetup(result);
    text += "\t" + Count(figures.read) + "\t" + Count(figures.failed) + "\t" +
            Count(figures.rose) + "\t" + Field(figures.roseInterval, "%.4f");
    const bool any = figures.read > 0;
    // One coverage serves all levels: that of an order-statistics interval hangs on the number of
    // values, and each run read gives every level one.
    text += "\t" + (any ? Format("%.4f", figures.levels[0].interval.coverage)
                        : std::string("-"));
    for (const LevelRow& level : figures.levels) {
      text += "\t" + (any ? Count(level.median) : std::string("-")) + "\t" +
              Field(level.interval, "%.0f") + "\t" +
              (level.predicted >= 0 ? Format("%.1f", level.predicted) : "-") +
              "\t" +
              (level.hasDeviation ? Format("%+.1f", level.deviation) : "-");
    }
    std::string outliers;
    for (const std::string& outlier : figures.outliers) {
      outliers += (outliers.empty() ? "" : ",") + outlier;
    }
    text += "\t" + (outliers.empty() ? "-" : outliers) + "\n";
  }
  return text;
}

// Counts first, then prints. Failed runs and failed models go into the same count, which the
// caller gets back.
SummaryCounts PrintSummary(const std::vector<SetupResult>& results,
                           int stopSignal) {
  SummaryCounts counts;
  int runs = 0;
  for (const SetupResult& result : results) {
    counts.setupsRun += result.ran;
    counts.failures += !result.modelFault.empty();
    for (const RunOutcome& outcome : result.outcomes) {
      ++runs;
      counts.failures += !outcome.fault.empty();
    }
  }
  // The table holds per cent signs, so it must not be passed to printf as a format.
  std::fputs(SummaryTable(results).c_str(), stdout);
  if (counts.failures > 0) {
    // The total takes one model for each set-up that ran: two set-ups of 15 runs make 32.
    std::printf("%d of %d runs and models failed\n", counts.failures,
                runs + counts.setupsRun);
  }
  if (stopSignal != 0) {
    std::printf("stopped by %s after %d finished runs\n",
                SignalName(stopSignal).c_str(), runs);
  }
  return counts;
}

bool WriteSummarySvg(const LabDir& dir,
                     const std::vector<SetupResult>& results) {
  std::vector<SummarySet> sets;
  for (const SetupResult& result : results) {
    if (!result.ran) continue;
    SummarySet set;
    set.title = result.setup.Description();
    // Taken whole, where TalliesOf would split it by run; the single runs are drawn from
    // PlacementStrips.
    set.summary = result.summary;
    // The weights' model is of one processor only.
    set.hasModel = result.hasModel && result.setup.processors == 1;
    // Handed over whether or not it applies; hasModel says if it may be used.
    set.model = result.model;
    set.processors = result.setup.processors;
    set.runs = PlacementStrips(result);
    sets.push_back(set);
  }
  return WriteWholeInLabDir(dir, "summary.svg", RenderSummarySvg(sets));
}

bool WriteSummaryTsv(const LabDir& dir,
                     const std::vector<SetupResult>& results) {
  return WriteWholeInLabDir(dir, "summary.tsv", SummaryTsvOfLab(results));
}
