// SPDX-License-Identifier: MIT
// trace-plot: draws priority-trace reports as one SVG picture, or gives
// their figures as text.
#include <errno.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/out_of_memory.h"
#include "input.h"
#include "io/messages.h"
#include "io/progress_line.h"
#include "io/spill.h"
#include "io/standard_output.h"
#include "io/standard_streams.h"
#include "output.h"
#include "plot/figures.h"
#include "plot/summary_svg.h"
#include "plot/svg.h"
#include "reading.h"
#include "report/report_parser.h"
#include "text/escape.h"
#include "text/whole_number.h"

namespace {

constexpr int kBadReport = 1;

const char kUsage[] =
    "usage: trace-plot [--files-from LIST [--null]] [REPORT ...] [-o OUT.svg]\n"
    "       trace-plot --stats [--files-from LIST [--null]] [REPORT ...]\n"
    "       trace-plot --summary [--tsv | -o OUT.svg] [--model LEVELS.tsv\n"
    "                  [--processors N]] [--files-from LIST [--null]]\n"
    "                  [REPORT ...]\n"
    "Draws each priority-trace report (standard input when none is named, or\n"
    "for '-') as one panel of an SVG picture, written to OUT.svg or to\n"
    "standard output. --stats prints a tab-separated table of each level's\n"
    "entries and turns per report instead; --summary prints how many reports\n"
    "had tallies rising strictly with the level, and each level's least,\n"
    "median and greatest tally; with --model, a table that priority-levels\n"
    "--tsv wrote, also the entries each level's share predicts and how far\n"
    "the median lies from them; with --processors N (1 to 8192, default 1),\n"
    "what a perfect balancer would give the levels on N processors, the\n"
    "weights spread as evenly as whole threads allow (the figure marks only\n"
    "the one-processor model). --tsv gives that table tab-separated, for\n"
    "programs; -o draws it as one figure of the spread of every level.\n"
    "A REPORT that is a folder stands for the files in it and in the folders\n"
    "within, by name; --files-from reads more names from LIST ('-' for\n"
    "standard input), one a line, or with --null (-0) each ended by a NUL\n"
    "byte, as find -print0 writes them. --version prints the version.\n";

enum Key {
  kOutput,
  kStats,
  kSummary,
  kTsv,
  kModel,
  kProcessors,
  kFilesFrom,
  kNull
};

constexpr cli::Option kOptions[] = {
    {kOutput, "output", 'o', "a file name"},
    {kStats, "stats", 0, nullptr},
    {kSummary, "summary", 0, nullptr},
    {kTsv, "tsv", 0, nullptr},
    {kModel, "model", 0, "a file name"},
    {kProcessors, "processors", 0, "a number"},
    {kFilesFrom, "files-from", 0, "a file name"},
    {kNull, "null", '0', nullptr},
};

const cli::Grammar kGrammar = {"trace-plot", kUsage, kOptions,
                               std::size(kOptions), true};

enum class Mode { kPicture, kStats, kSummary };
enum class SummaryForm { kText, kTsv, kFigure };

int Usage(const std::string& problem) {
  return cli::UsageError(kGrammar.program, problem);
}

// Writes what spill holds, then text, to out, opened only now that every
// input has been read, so that a refusal leaves an earlier file as it was.
int WriteOut(const std::string& out, const Inputs& inputs, Spill* spill,
             const std::string& text) {
  Output output;
  if (const int status = OpenOutput(out, inputs, output)) return status;
  bool written = true;
  if (spill != nullptr) {
    char block[64 * 1024];
    long got;
    while (written && (got = spill->Read(block, sizeof block)) > 0) {
      written = WriteOutput(output, std::string_view(block, got));
    }
    if (written && got < 0) {
      Complain("reading back what was gathered", errno);
      CloseOutput(output);
      return kBadReport;
    }
  }
  written = written && WriteOutput(output, text);
  const bool closed = CloseOutput(output);
  return written && closed ? 0 : kBadReport;
}

// Keeps bytes in spill, or tells why it could not.
bool Kept(Spill& spill, std::string_view bytes) {
  if (spill.Add(bytes)) return true;
  Complain("keeping what was read", errno);
  return false;
}

// Adds a report's tallies to summary wholly, or not at all where memory
// runs short.
void AddWholly(TallySummary& summary, const Report& report) {
  const TallySummary before = {
      summary.reports, summary.risingStrictly, summary.everyLevelRan, {}};
  std::array<std::size_t, WORKER_COUNT> sizes;
  for (int level = 0; level < WORKER_COUNT; ++level) {
    sizes[level] = summary.tallies[level].size();
  }
  try {
    AddToSummary(summary, report);
  } catch (const std::bad_alloc&) {
    for (int level = 0; level < WORKER_COUNT; ++level) {
      summary.tallies[level].resize(sizes[level]);
    }
    summary.reports = before.reports;
    summary.risingStrictly = before.risingStrictly;
    summary.everyLevelRan = before.everyLevelRan;
    throw;
  }
}

// Whether any report was read; where none was, a fault, told.
bool AnyRead(std::size_t read) {
  if (read > 0) return true;
  Complain("no report to read");
  return false;
}

// The figures of each report in turn, keeping one report's log at a time
// and the rows of --stats in a spill, not in memory.
int WriteFigures(Mode mode, SummaryForm form, const std::string& out,
                 const Sources& sources, const Model* model, int processors,
                 Inputs& inputs) {
  Spill rows;
  if (mode == Mode::kStats && !Kept(rows, StatsHeader())) return kBadReport;
  TallySummary summary;
  std::size_t read = 0;
  {
    ProgressLine progress("reports", sources.total);
    const Contribute contribute = [&](const std::string& path,
                                      const Report& report, Contribution& out) {
      if (mode == Mode::kStats) {
        out.bytes = StatsRows(path, report);
      } else {
        out.bytes.assign(reinterpret_cast<const char*>(report.tallies.data()),
                         sizeof report.tallies);
      }
    };
    Report tallies;
    // Each step leaves all as it was where memory runs short, so that the
    // reader may give the same contribution again (reading.h).
    const Take take = [&](const std::string&, Contribution& in) {
      progress.Show(read + 1);
      if (mode == Mode::kStats) {
        if (!Kept(rows, in.bytes)) return false;
      } else {
        std::memcpy(tallies.tallies.data(), in.bytes.data(),
                    sizeof tallies.tallies);
        AddWholly(summary, tallies);
      }
      ++read;
      return true;
    };
    if (!ReadReports(sources, inputs, contribute, take)) return kBadReport;
  }
  if (!AnyRead(read)) return kBadReport;
  if (mode == Mode::kStats) return WriteOut(out, inputs, &rows, "");
  std::string text;
  if (form == SummaryForm::kFigure) {
    SummarySet set;
    set.summary = std::move(summary);
    set.hasModel = model != nullptr;
    if (model != nullptr) set.model = *model;
    set.processors = processors;
    text = RenderSummarySvg({set});
  } else {
    text = form == SummaryForm::kTsv ? SummaryTsv(summary, model, processors)
                                     : SummaryText(summary, model, processors);
  }
  return WriteOut(out, inputs, nullptr, text);
}

// A panel as bytes, to be kept in a spill and read back in turn.
template <typename T>
void PutValue(std::string& bytes, const T& value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& bytes, const std::string& text) {
  PutValue(bytes, text.size());
  bytes += text;
}

std::string PanelBytes(const Panel& panel) {
  std::string bytes;
  PutText(bytes, panel.name);
  PutText(bytes, panel.className);
  PutValue(bytes, panel.entries);
  PutValue(bytes, panel.tallies);
  PutValue(bytes, panel.turns);
  PutValue(bytes, panel.longestTurn);
  PutValue(bytes, panel.window);
  PutValue(bytes, panel.bands.size());
  bytes.append(reinterpret_cast<const char*>(panel.bands.data()),
               panel.bands.size() * sizeof panel.bands[0]);
  return bytes;
}

// Reads exactly size bytes back from spill.
bool TakeBytes(Spill& spill, void* to, std::size_t size) {
  char* at = static_cast<char*>(to);
  while (size > 0) {
    const long got = spill.Read(at, size);
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return false;
    }
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool TakeText(Spill& spill, std::string& text) {
  std::size_t size = 0;
  if (!TakeBytes(spill, &size, sizeof size)) return false;
  text.resize(size);
  return TakeBytes(spill, text.data(), size);
}

bool TakePanel(Spill& spill, Panel& panel) {
  std::size_t bands = 0;
  if (!TakeText(spill, panel.name) || !TakeText(spill, panel.className) ||
      !TakeBytes(spill, &panel.entries, sizeof panel.entries) ||
      !TakeBytes(spill, &panel.tallies, sizeof panel.tallies) ||
      !TakeBytes(spill, &panel.turns, sizeof panel.turns) ||
      !TakeBytes(spill, &panel.longestTurn, sizeof panel.longestTurn) ||
      !TakeBytes(spill, &panel.window, sizeof panel.window) ||
      !TakeBytes(spill, &bands, sizeof bands)) {
    return false;
  }
  panel.bands.resize(bands);
  return TakeBytes(spill, panel.bands.data(), bands * sizeof panel.bands[0]);
}

// A panel per report: each kept as what it draws, not its log, in a spill
// rather than memory, and the picture written a panel at a time once the
// scale of them all is known.
int WritePanels(const std::string& out, const Sources& sources,
                Inputs& inputs) {
  Spill panels;
  std::size_t count = 0;
  std::int64_t scale = 1;
  {
    ProgressLine progress("reports", sources.total);
    const Contribute contribute = [](const std::string& path,
                                     const Report& report, Contribution& out) {
      const Panel panel = PanelOf(ReportName(path), report);
      out.greatest = ScaleOf(panel, 1);
      out.bytes = PanelBytes(panel);
    };
    const Take take = [&](const std::string&, Contribution& in) {
      progress.Show(count + 1);
      if (!Kept(panels, in.bytes)) return false;
      scale = std::max(scale, in.greatest);
      ++count;
      return true;
    };
    if (!ReadReports(sources, inputs, contribute, take)) return kBadReport;
  }
  if (!AnyRead(count)) return kBadReport;
  Output output;
  if (const int status = OpenOutput(out, inputs, output)) return status;
  const bool written = WritePicture(
      count, scale,
      [&panels](Panel& panel) {
        if (TakePanel(panels, panel)) return true;
        Complain("reading back what was gathered", errno);
        return false;
      },
      [&output](const std::string& piece) {
        return WriteOutput(output, piece);
      });
  const bool closed = CloseOutput(output);
  return written && closed ? 0 : kBadReport;
}

int Run(int argc, char** argv) {
  const cli::Arguments arguments = cli::Parse(kGrammar, argc, argv);
  // What stands for a closed standard output is no place for the usage.
  if ((arguments.outcome == cli::Outcome::kHelp ||
       arguments.outcome == cli::Outcome::kVersion) &&
      StandardStreamWasClosed(STDOUT_FILENO)) {
    StandardOutputFlushed(true);  // told as the write error it is
    return kBadReport;
  }
  if (const int status = cli::Finish(kGrammar, arguments); status >= 0) {
    return status;
  }
  Sources sources;
  bool filesFromGiven = false;
  bool nullGiven = false;
  std::string out;
  bool outGiven = false;
  std::string modelPath;
  bool modelGiven = false;
  int processors = 1;
  bool processorsGiven = false;
  bool tsv = false;
  Mode mode = Mode::kPicture;
  for (const cli::Argument& argument : arguments.items) {
    const std::string spelled = EscapeText(argument.spelled);
    switch (argument.key) {
      case -1:
        sources.names.push_back(argument.value);
        break;
      case kFilesFrom:
        if (argument.value.empty()) {
          return Usage(spelled + " needs a file name");
        }
        sources.filesFrom = argument.value;
        filesFromGiven = true;
        break;
      case kNull:
        sources.nulSeparated = true;
        nullGiven = true;
        break;
      case kStats:
      case kSummary:
        if (mode != Mode::kPicture) {
          return Usage("only one of --stats, --summary");
        }
        mode = argument.key == kStats ? Mode::kStats : Mode::kSummary;
        break;
      case kTsv:
        tsv = true;
        break;
      case kModel:
        if (argument.value.empty())
          return Usage(spelled + " needs a file name");
        modelPath = argument.value;
        modelGiven = true;
        break;
      case kProcessors:
        if (!ParseWhole(argument.value, 1, cli::kMostProcessors, processors)) {
          return Usage(cli::NotInRange(argument.spelled,
                                       "a number of processors", 1,
                                       cli::kMostProcessors, argument.value));
        }
        processorsGiven = true;
        break;
      case kOutput:
        if (argument.value.empty())
          return Usage(spelled + " needs a file name");
        out = argument.value;
        outGiven = true;
        break;
    }
  }
  if (nullGiven && !filesFromGiven) {
    return Usage("--null goes with --files-from");
  }
  if (sources.names.empty() && !filesFromGiven) sources.names.push_back("-");
  // One standard input cannot be read as two things.
  const bool reportFromInput =
      std::find(sources.names.begin(), sources.names.end(), "-") !=
      sources.names.end();
  const bool listFromInput = sources.filesFrom == "-";
  const bool modelFromInput = modelGiven && modelPath == "-";
  if (listFromInput && reportFromInput) {
    return Usage(
        "standard input cannot be both the list of names (--files-from -) "
        "and a report (-)");
  }
  if (modelFromInput && (listFromInput || reportFromInput)) {
    return Usage(std::string("standard input cannot be both the model "
                             "(--model -) and ") +
                 (listFromInput ? "the list of names (--files-from -)"
                                : "a report (-, or no report named)"));
  }
  // A folder's reports are counted as they are found.
  sources.total = filesFromGiven ? 0 : sources.names.size();
  if (modelGiven && mode != Mode::kSummary) {
    return Usage("--model goes with --summary");
  }
  if (processorsGiven && !modelGiven) {
    return Usage("--processors goes with --model");
  }
  if (tsv && mode != Mode::kSummary) return Usage("--tsv goes with --summary");
  if (tsv && outGiven) {
    return Usage("--tsv is a table for standard output; -o draws a figure");
  }
  if (mode == Mode::kStats && outGiven) {
    return Usage("-o is for the picture; figures go to standard output");
  }

  // Every input, the model among them, is read and checked before the
  // output is opened.
  Inputs inputs;
  Model model;
  if (modelGiven && !ReadModel(modelPath, model, inputs)) return kBadReport;
  if (mode == Mode::kPicture) return WritePanels(out, sources, inputs);
  const SummaryForm form = tsv        ? SummaryForm::kTsv
                           : outGiven ? SummaryForm::kFigure
                                      : SummaryForm::kText;
  return WriteFigures(mode, form, out, sources, modelGiven ? &model : nullptr,
                      processors, inputs);
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName(kGrammar.program);
#ifdef M_ARENA_MAX
  // One heap for every thread: glibc would reserve 64 MiB of address space
  // for each reading thread's own, for good, which under a limit (ulimit
  // -v) is room the reports need.
  mallopt(M_ARENA_MAX, 1);
#endif
  if (!cli::SetAsideMemoryToTellItsLack()) {
    static const char kMessage[] = "trace-plot: out of memory\n";
    if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
      // Nothing more can be told.
    }
    return kBadReport;
  }
  // Before anything is opened, so that no file takes a standard stream's
  // place.
  if (!OpenStandardStreams()) {
    Complain("cannot hold the standard streams open");
    return kBadReport;
  }
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Told as every message is, without memory (io/messages.h).
    Complain("out of memory");
    return kBadReport;
  }
}
