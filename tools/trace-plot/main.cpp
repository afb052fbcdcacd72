// SPDX-License-Identifier: MIT
// trace-plot: draws priority-trace reports as one SVG picture, or gives
// their figures as text.
#include <iostream>
#include <string>
#include <vector>

#include "input.h"
#include "output.h"
#include "plot/figures.h"
#include "plot/summary_svg.h"
#include "plot/svg.h"
#include "report/report_parser.h"

namespace {

constexpr int kBadReport = 1;
constexpr int kBadUsage = 2;

const char kUsage[] =
    "usage: trace-plot [REPORT ...] [-o OUT.svg]\n"
    "       trace-plot --stats [REPORT ...]\n"
    "       trace-plot --summary [--tsv | -o OUT.svg] [--model LEVELS.tsv]\n"
    "                  [REPORT ...]\n"
    "Draws each priority-trace report (standard input when none is named, or\n"
    "for '-') as one panel of an SVG picture, written to OUT.svg or to\n"
    "standard output. --stats prints a tab-separated table of each level's\n"
    "entries and turns per report instead; --summary prints how many reports\n"
    "had tallies rising strictly with the level, and each level's least,\n"
    "median and greatest tally; with --model, a table that priority-levels\n"
    "--tsv wrote, also the entries each level's share predicts and how far\n"
    "the median lies from them. --tsv gives that table tab-separated, for\n"
    "programs; -o draws it as one figure of the spread of every level.\n";

enum class Mode { kPicture, kStats, kSummary };
enum class SummaryForm { kText, kTsv, kFigure };

int Usage(const std::string& problem) {
  std::cerr << "trace-plot: " << problem << "\n" << kUsage;
  return kBadUsage;
}

// The figures of each report in turn, keeping one report's log at a time;
// nothing is printed unless every report reads.
int PrintFigures(Mode mode, SummaryForm form, const std::string& out,
                 const std::vector<std::string>& inputs, const Model* model) {
  std::string text = mode == Mode::kStats ? StatsHeader() : "";
  TallySummary summary;
  Report report;
  for (const std::string& path : inputs) {
    if (!ReadReport(path, report)) return kBadReport;
    if (mode == Mode::kStats) {
      text += StatsRows(path, report);
    } else {
      AddToSummary(summary, report);
    }
  }
  if (mode == Mode::kSummary && form == SummaryForm::kFigure) {
    SummarySet set;
    set.summary = std::move(summary);
    set.hasModel = model != nullptr;
    if (model != nullptr) set.model = *model;
    return WritePicture(out, RenderSummarySvg({set})) ? 0 : kBadReport;
  }
  if (mode == Mode::kSummary) {
    text = form == SummaryForm::kTsv ? SummaryTsv(summary, model)
                                     : SummaryText(summary, model);
  }
  return WriteStandardOutput(text) ? 0 : kBadReport;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string out;
  bool outGiven = false;
  std::string modelPath;
  bool modelGiven = false;
  bool optionsDone = false;
  bool tsv = false;
  Mode mode = Mode::kPicture;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsDone && (arg == "-h" || arg == "--help")) {
      return WriteStandardOutput(kUsage) ? 0 : kBadReport;
    }
    if (!optionsDone && arg == "--") {
      optionsDone = true;
    } else if (!optionsDone && (arg == "--stats" || arg == "--summary")) {
      if (mode != Mode::kPicture)
        return Usage("only one of --stats, --summary");
      mode = arg == "--stats" ? Mode::kStats : Mode::kSummary;
    } else if (!optionsDone && arg == "--tsv") {
      tsv = true;
    } else if (!optionsDone &&
               (arg == "--model" || arg.rfind("--model=", 0) == 0)) {
      if (modelGiven) return Usage("only one --model");
      if (arg == "--model") {
        if (i + 1 >= argc) return Usage("--model needs a file name");
        modelPath = argv[++i];
      } else {
        modelPath = arg.substr(8);
      }
      if (modelPath.empty()) return Usage("--model needs a file name");
      modelGiven = true;
    } else if (!optionsDone && (arg == "-o" || arg.rfind("--output", 0) == 0)) {
      std::string value;
      if (arg.rfind("--output=", 0) == 0) {
        value = arg.substr(9);
      } else if (arg == "-o" || arg == "--output") {
        if (i + 1 >= argc) return Usage(arg + " needs a file name");
        value = argv[++i];
      } else {
        return Usage("unknown option " + arg);
      }
      if (outGiven) return Usage("only one -o");
      if (value.empty()) return Usage("-o needs a file name");
      out = value;
      outGiven = true;
    } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.empty()) inputs.push_back("-");
  if (modelGiven && mode != Mode::kSummary) {
    return Usage("--model goes with --summary");
  }
  if (tsv && mode != Mode::kSummary) return Usage("--tsv goes with --summary");
  if (tsv && outGiven) {
    return Usage("--tsv is a table for standard output; -o draws a figure");
  }
  if (mode == Mode::kStats && outGiven) {
    return Usage("-o is for the picture; figures go to standard output");
  }
  const std::string clash = InputThatIsOutput(out, inputs);
  if (!clash.empty()) {
    return Usage(ReportName(clash) + " is also the picture's file, " + out +
                 "; the picture would replace it");
  }
  if (mode != Mode::kPicture) {
    Model model;
    if (modelGiven && !ReadModel(modelPath, model)) return kBadReport;
    const SummaryForm form = tsv        ? SummaryForm::kTsv
                             : outGiven ? SummaryForm::kFigure
                                        : SummaryForm::kText;
    return PrintFigures(mode, form, out, inputs, modelGiven ? &model : nullptr);
  }

  std::vector<NamedReport> reports(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    reports[i].name = ReportName(inputs[i]);
    if (!ReadReport(inputs[i], reports[i].report)) return kBadReport;
  }
  return WritePicture(out, RenderSvg(reports)) ? 0 : kBadReport;
}
