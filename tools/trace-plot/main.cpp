// SPDX-License-Identifier: MIT
// trace-plot: draws priority-trace reports as one SVG picture, or gives
// their figures as text.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "figures.h"
#include "report/report_parser.h"
#include "svg.h"

namespace {

constexpr int kBadReport = 1;
constexpr int kBadUsage = 2;

const char kUsage[] =
    "usage: trace-plot [REPORT ...] [-o OUT.svg]\n"
    "       trace-plot --stats [REPORT ...]\n"
    "       trace-plot --summary [REPORT ...]\n"
    "Draws each priority-trace report (standard input when none is named, or\n"
    "for '-') as one panel of an SVG picture, written to OUT.svg or to\n"
    "standard output. --stats prints a tab-separated table of each level's\n"
    "entries and turns per report instead; --summary prints how many reports\n"
    "had tallies rising strictly with the level, and each level's least,\n"
    "median and greatest tally.\n";

enum class Mode { kPicture, kStats, kSummary };

int Usage(const std::string& problem) {
  std::cerr << "trace-plot: " << problem << "\n" << kUsage;
  return kBadUsage;
}

// Reads one report; a fault is told on standard error with its file and line.
bool ReadReport(const std::string& path, Report& report) {
  ParseError error;
  bool parsed;
  if (path == "-") {
    parsed = ParseReport(std::cin, report, error);
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "trace-plot: " << path << ": " << strerror(errno) << "\n";
      return false;
    }
    parsed = ParseReport(in, report, error);
    if (in.bad()) {
      std::cerr << "trace-plot: " << path << ": read error\n";
      return false;
    }
  }
  if (!parsed) {
    std::cerr << (path == "-" ? "standard input" : path) << ":" << error.line
              << ": " << error.message << "\n";
  }
  return parsed;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

bool WriteStandardOutput(const std::string& text) {
  if (!WriteAll(STDOUT_FILENO, text)) {
    std::cerr << "trace-plot: write error: " << strerror(errno) << "\n";
    return false;
  }
  return true;
}

// Writes beside the target and renames only once all is written, so that a
// failed run leaves no picture, and no half of one.
bool WritePicture(const std::string& out, const std::string& svg) {
  if (out.empty()) return WriteStandardOutput(svg);
  std::string temporary = out + ".tmpXXXXXX";
  const int fd = mkstemp(&temporary[0]);
  if (fd < 0) {
    std::cerr << "trace-plot: " << out << ": " << strerror(errno) << "\n";
    return false;
  }
  // mkstemp makes it private; give it the mode a new file would have.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  const bool written = WriteAll(fd, svg) && fsync(fd) == 0;
  const int error = errno;
  if (close(fd) != 0 || !written ||
      rename(temporary.c_str(), out.c_str()) != 0) {
    std::cerr << "trace-plot: " << out << ": "
              << strerror(written ? errno : error) << "\n";
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// The figures of each report in turn, keeping one report's log at a time;
// nothing is printed unless every report reads.
int PrintFigures(Mode mode, const std::vector<std::string>& inputs) {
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
  if (mode == Mode::kSummary) text = SummaryText(summary);
  return WriteStandardOutput(text) ? 0 : kBadReport;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string out;
  bool outGiven = false;
  bool optionsDone = false;
  Mode mode = Mode::kPicture;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsDone && (arg == "-h" || arg == "--help")) {
      std::cout << kUsage;
      return 0;
    }
    if (!optionsDone && arg == "--") {
      optionsDone = true;
    } else if (!optionsDone && (arg == "--stats" || arg == "--summary")) {
      if (mode != Mode::kPicture)
        return Usage("only one of --stats, --summary");
      mode = arg == "--stats" ? Mode::kStats : Mode::kSummary;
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
  if (mode != Mode::kPicture) {
    if (outGiven)
      return Usage("-o is for the picture; figures go to standard output");
    return PrintFigures(mode, inputs);
  }

  std::vector<NamedReport> reports(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    reports[i].name = inputs[i] == "-" ? "standard input" : inputs[i];
    if (!ReadReport(inputs[i], reports[i].report)) return kBadReport;
  }
  return WritePicture(out, RenderSvg(reports)) ? 0 : kBadReport;
}
