// SPDX-License-Identifier: MIT
#include "export/summary_table.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "export/cells.h"
#include "results/run_account.h"
#include "results/verdict.h"
#include "results/words.h"
#include "run/child.h"
#include "text/escape.h"

namespace {

// The table's columns: the set-up's name, its runs read and failed, rose
// strictly k/n with its interval, and a median per level: kTextWidth (99)
// columns, as every line below them.
constexpr int kNameWidth = 21;
constexpr int kRunsWidth = 9;
constexpr int kRoseWidth = 15;
constexpr int kLeftWidth = kNameWidth + 1 + kRunsWidth + 2 + kRoseWidth;

// A level's name in two lines, split after its "_".
std::string LevelTop(int rank) {
  const std::string name = RankName(rank);
  const std::size_t split = name.find('_');
  return split == std::string::npos ? "" : name.substr(0, split + 1);
}

std::string LevelBottom(int rank) {
  const std::string name = RankName(rank);
  const std::size_t split = name.find('_');
  return split == std::string::npos ? name : name.substr(split + 1);
}

// Room for a tally of a full log (65535) and the level's name.
int LevelWidth(int rank) {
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
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    top += Padded(LevelTop(rank), LevelWidth(rank), true);
    bottom += Padded(LevelBottom(rank), LevelWidth(rank), true);
  }
  // The medians' line, over their columns.
  std::string above = Padded("", kLeftWidth, false);
  above += "median entries of the runs read";
  return above + "\n" + top + "\n" + bottom + "\n";
}

// A row under the medians, in their columns: a label, then a figure per
// level.
template <typename Figure>
std::string LevelsRow(const std::string& label, Figure figure) {
  std::string row = Padded(label, kLeftWidth, false);
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    row += Padded(figure(rank), LevelWidth(rank), true);
  }
  return row + "\n";
}

// A set-up's name in its column, or, too long for it, on a line of its
// own, cut with "..." where even a line is too short for it.
std::string NameLines(const Setup& setup, std::string& inColumn) {
  const std::string name = EscapeText(setup.Name(), kTextWidth - 3);
  if (static_cast<int>(name.size()) <= kNameWidth) {
    inColumn = name;
    return "";
  }
  inColumn = "";
  return name + "\n";
}

std::string RowOfSetup(const SetupResult& result, const SetupFigures& figures) {
  std::string name;
  std::string row = NameLines(result.setup, name);
  row += Padded(name, kNameWidth, false) + " " +
         Padded(Count(figures.read) + "/" + Count(figures.failed), kRunsWidth,
                true) +
         "  " + Padded(RoseText(figures.rose, figures.read), kRoseWidth, false);
  bool predicts = false;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const LevelRow& level = figures.levels[rank];
    row += Padded(figures.read > 0 ? Count(level.median) : "-",
                  LevelWidth(rank), true);
    predicts = predicts || level.predicted >= 0;
  }
  row += "\n";
  // The spread beside each median: its least and its greatest.
  if (figures.read > 0) {
    const TallySummary& summary = result.summary;
    row += LevelsRow("  least", [&](int rank) {
      return Count(SpreadOf(summary.tallies[rank]).least);
    });
    row += LevelsRow("  greatest", [&](int rank) {
      return Count(SpreadOf(summary.tallies[rank]).greatest);
    });
  }
  // The weights' prediction under the medians, for one processor only.
  if (predicts) {
    row += LevelsRow("  by the weights", [&](int rank) {
      const LevelRow& level = figures.levels[rank];
      return level.predicted >= 0 ? Format("%.0f", level.predicted)
                                  : std::string(kNone);
    });
  }
  return row;
}

// A line below a row, wrapped to the table's width: what goes on is
// indented deeper than any line below a row begins.
std::string Below(const std::string& text) {
  return Wrapped(text, kTextWidth, "  ", "      ");
}

}  // namespace

std::string SummaryTable(const std::vector<SetupResult>& results) {
  std::string table;
  std::string others;
  for (const SetupResult& result : results) {
    const Setup& setup = result.setup;
    if (!setup.skipped.empty()) {
      others += Wrapped(
          setup.Description() + ": skipped: " + EscapeText(setup.skipped),
          kTextWidth, "", "    ");
      continue;
    }
    if (!result.ran) {
      others += Wrapped(setup.Description() + ": not run, the lab was stopped",
                        kTextWidth, "", "    ");
      continue;
    }
    const SetupFigures figures = FiguresOfSetup(result);
    table += RowOfSetup(result, figures);
    if (result.stopped) {
      table += "  stopped: the run it ended is not counted\n";
    }
    if (!result.modelFault.empty()) {
      table += Below("failed: " +
                     (result.modelName.empty() ? std::string("its model")
                                               : result.modelName) +
                     ": " + EscapeText(result.modelFault));
    }
    for (const RunOutcome& outcome : result.outcomes) {
      if (outcome.fault.empty()) continue;
      table += Below("failed: " + outcome.reportName + ": " +
                     EscapeText(outcome.fault));
      if (!outcome.stderrName.empty()) {
        table += Wrapped(
            std::string(outcome.stderrEmpty ? "its standard error is empty: "
                                            : "its standard error in ") +
                outcome.stderrName,
            kTextWidth, "    ", "      ");
      }
    }
    if (!figures.outliers.empty()) {
      // On more processors a run is judged among the runs of its own
      // placement only (MarkOutliers).
      std::string far = setup.processors > 1
                            ? "far outside the others of its placement "
                              "(3 IQR):"
                            : "far outside the others (3 IQR):";
      for (std::size_t at = 0; at < figures.outliers.size(); ++at) {
        far += (at == 0 ? " " : ", ") + figures.outliers[at];
      }
      table += Below(far);
    }
  }
  if (!table.empty()) {
    table = HeaderLines() + table +
            "rose strictly: of the runs read, with its " +
            std::string(kRoseInterval) +
            " interval; each median's interval\n"
            "(order statistics) and, on one processor, its deviation from "
            "the model are in summary.tsv\n";
  }
  return table + others;
}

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
      counts.notMeasured += outcome.notMeasured;
    }
  }
  std::fputs(SummaryTable(results).c_str(), stdout);
  if (counts.failures > 0) {
    std::printf("%d of %d runs and models failed\n", counts.failures,
                runs + counts.setupsRun);
  }
  if (counts.notMeasured > 0) {
    std::printf(
        "%d of %d runs not measured: their workers ran under %.0f ms of "
        "processor time in all\n",
        counts.notMeasured, runs, kLeastWorkerSeconds * 1000);
  }
  if (stopSignal != 0) {
    std::printf("stopped by %s after %d finished runs\n",
                SignalName(stopSignal).c_str(), runs);
  }
  return counts;
}
