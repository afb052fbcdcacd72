// SPDX-License-Identifier: MIT
// trace-plot: draws priority-trace reports as one SVG picture, or gives
// their figures as text.
#include <unistd.h>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "input.h"
#include "output.h"
#include "plot/figures.h"
#include "plot/svg.h"
#include "report/escape.h"
#include "report/report_parser.h"

namespace {

constexpr int kBadReport = 1;
constexpr int kBadUsage = 2;

const char kUsage[] =
    "usage: trace-plot [REPORT ...] [-o OUT.svg]\n"
    "       trace-plot --stats [REPORT ...]\n"
    "       trace-plot --summary [--model LEVELS.tsv] [REPORT ...]\n"
    "Draws each priority-trace report (standard input when none is named, or\n"
    "for '-') as one panel of an SVG picture, written to OUT.svg or to\n"
    "standard output. --stats prints a tab-separated table of each level's\n"
    "entries and turns per report instead; --summary prints how many reports\n"
    "had tallies rising strictly with the level, and each level's least,\n"
    "median and greatest tally; with --model, a table that priority-levels\n"
    "--tsv wrote, also the entries each level's share predicts and how far\n"
    "the median lies from them.\n";

enum class Mode { kPicture, kStats, kSummary };

int Usage(const std::string& problem) {
  std::cerr << "trace-plot: " << problem << "\n" << kUsage;
  return kBadUsage;
}

// The figures of each report in turn, keeping one report's log at a time.
bool ReadFigures(Mode mode, const std::vector<std::string>& inputs,
                 const Model* model, std::vector<InputIdentity>& identities,
                 std::string& text) {
  text = mode == Mode::kStats ? StatsHeader() : "";
  TallySummary summary;
  Report report;
  for (const std::string& path : inputs) {
    identities.emplace_back();
    if (!ReadReport(path, report, identities.back())) return false;
    if (mode == Mode::kStats) {
      text += StatsRows(path, report);
    } else {
      AddToSummary(summary, report);
    }
  }
  if (mode == Mode::kSummary) text = SummaryText(summary, model);
  return true;
}

bool ReadPicture(const std::vector<std::string>& inputs,
                 std::vector<InputIdentity>& identities, std::string& svg) {
  std::vector<NamedReport> reports(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    reports[i].name = ReportName(inputs[i]);
    identities.emplace_back();
    if (!ReadReport(inputs[i], reports[i].report, identities.back())) {
      return false;
    }
  }
  svg = RenderSvg(reports);
  return true;
}

// Writes text to out, opened only now that every input has been read, so
// that a refusal leaves an earlier file as it was.
int WriteAll(const std::string& out,
             const std::vector<InputIdentity>& identities,
             const std::string& text) {
  Output output;
  if (const int status = OpenOutput(out, identities, output)) return status;
  const bool written = WriteOutput(output, text);
  const bool closed = CloseOutput(output);
  return written && closed ? 0 : kBadReport;
}

int Run(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string out;
  bool outGiven = false;
  std::string modelPath;
  bool modelGiven = false;
  bool optionsDone = false;
  Mode mode = Mode::kPicture;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsDone && (arg == "-h" || arg == "--help")) {
      return WriteAll("", {}, kUsage);
    }
    if (!optionsDone && arg == "--") {
      optionsDone = true;
    } else if (!optionsDone && (arg == "--stats" || arg == "--summary")) {
      if (mode != Mode::kPicture)
        return Usage("only one of --stats, --summary");
      mode = arg == "--stats" ? Mode::kStats : Mode::kSummary;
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
        return Usage("unknown option " + EscapeText(arg));
      }
      if (outGiven) return Usage("only one -o");
      if (value.empty()) return Usage("-o needs a file name");
      out = value;
      outGiven = true;
    } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + EscapeText(arg));
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.empty()) inputs.push_back("-");
  if (modelGiven && mode != Mode::kSummary) {
    return Usage("--model goes with --summary");
  }
  if (mode != Mode::kPicture && outGiven) {
    return Usage("-o is for the picture; figures go to standard output");
  }

  // Every input, the model among them, is read and checked before the
  // output is opened.
  std::vector<InputIdentity> identities;
  Model model;
  if (modelGiven) {
    identities.emplace_back();
    if (!ReadModel(modelPath, model, identities.back())) return kBadReport;
  }
  std::string text;
  const bool read =
      mode == Mode::kPicture
          ? ReadPicture(inputs, identities, text)
          : ReadFigures(mode, inputs, modelGiven ? &model : nullptr, identities,
                        text);
  if (!read) return kBadReport;
  return WriteAll(out, identities, text);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Told without the streams, which may need the memory that ran out.
    static const char kMessage[] = "trace-plot: out of memory\n";
    if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
      // Nothing more can be told.
    }
    return kBadReport;
  }
}
