// SPDX-License-Identifier: MIT
#include "compare.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "io/write_all.h"
#include "lab_dir.h"
#include "options.h"
#include "plot/svg.h"
#include "stats/stats.h"
#include "tally/tally.h"
#include "text/escape.h"
#include "text/fields.h"

namespace {

constexpr std::size_t kLongestName = 255;

// A tally as the lab writes it: decimal digits, no sign, at most nine.
bool ParseTally(const std::string& text, std::int64_t& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return text.size() == 1 || text[0] != '0';
}

// Printable ASCII and UTF-8 only: nothing the lab would have escaped.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.size() > kLongestName) return false;
  return EscapeText(name) == name;
}

bool Fail(std::string& error, const std::string& path, std::size_t line,
          const std::string& why) {
  error = EscapeText(path) + ": " +
          (line > 0 ? "line " + std::to_string(line) + ": " : "") + why;
  return false;
}

std::string Count(std::int64_t value) { return std::to_string(value); }

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Padded(const std::string& text, std::size_t width, bool right) {
  if (text.size() >= width) return text;
  const std::string room(width - text.size(), ' ');
  return right ? room + text : text + room;
}

std::int64_t MedianOf(const std::vector<std::int64_t>& tallies) {
  return SpreadOf(tallies).median;
}

std::vector<double> Values(const std::vector<std::int64_t>& tallies) {
  return std::vector<double>(tallies.begin(), tallies.end());
}

std::string Percent(double share) { return Format("%.1f%%", share * 100); }

std::string RoseText(const ComparedSetup& setup) {
  std::string text = Count(setup.rose) + "/" + Count(setup.read);
  const Interval wilson = WilsonInterval(setup.rose, setup.read);
  if (wilson.coverage > 0) {
    text += " " + Format("%.0f", std::floor(wilson.low * 100)) + "-" +
            Format("%.0f", std::ceil(wilson.high * 100)) + "%";
  }
  return text;
}

std::string PValue(const RankTest& test) {
  const std::string p =
      test.p < 0.0001 ? Format("%.1e", test.p) : Format("%.4f", test.p);
  return p + (test.exact ? " exact" : " normal");
}

// A level's figures of one pair: medians, B - A with its interval, p.
struct LevelComparison {
  bool any = false;  // both have runs read
  std::int64_t medianA = 0, medianB = 0;
  Shift shift;
  RankTest test;
};

LevelComparison CompareLevel(const ComparedSetup& a, const ComparedSetup& b,
                             int rank) {
  LevelComparison level;
  level.any = a.read > 0 && b.read > 0;
  if (!level.any) return level;
  level.medianA = MedianOf(a.tallies[rank]);
  level.medianB = MedianOf(b.tallies[rank]);
  level.shift = HodgesLehmann(Values(b.tallies[rank]), Values(a.tallies[rank]));
  level.test = MannWhitney(Values(b.tallies[rank]), Values(a.tallies[rank]));
  return level;
}

std::string Signed(double value) { return Format("%+.0f", value); }

}  // namespace

bool ReadLabRuns(const std::string& dir, LabRuns& lab, std::string& error) {
  const std::string path = dir + "/runs.tsv";
  // Not blocking on a FIFO put there in its place: only a file is read.
  const int fd =
      open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Fail(error, path, 0, std::strerror(errno));
  struct stat st;
  std::string text;
  bool read = fstat(fd, &st) == 0;
  const int readErrno = errno;
  if (read && !S_ISREG(st.st_mode)) {
    close(fd);
    return Fail(error, path, 0, "not a regular file");
  }
  if (read && static_cast<std::uint64_t>(st.st_size) > kLongestRunsTable) {
    close(fd);
    return Fail(error, path, 0, "longer than any lab writes");
  }
  read = read && ReadBack(fd, kLongestRunsTable, text);
  close(fd);
  if (!read) {
    return Fail(error, path, 0,
                readErrno != 0 ? std::strerror(readErrno)
                               : "could not be read, or is too long");
  }
  lab.dir = dir;
  lab.device = st.st_dev;
  lab.inode = st.st_ino;
  lab.setups.clear();
  if (text.empty()) return Fail(error, path, 0, "empty, not a lab's runs.tsv");
  if (text.back() != '\n')
    return Fail(error, path, 0, "its last line is cut short");
  if (text.find('\0') != std::string::npos) {
    return Fail(error, path, 0, "holds a NUL byte, not a lab's runs.tsv");
  }

  std::vector<std::string> header;
  std::map<std::string, std::size_t> column;
  std::array<std::size_t, WORKER_COUNT> levelColumn{};
  std::size_t setupColumn = 0, roseColumn = 0, faultColumn = 0;
  std::map<std::string, std::size_t> setupAt;
  std::size_t lineNumber = 0;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    std::string line = text.substr(from, end - from);
    from = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = SplitFields(line, '\t');
    if (lineNumber == 1) {
      header = fields;
      for (std::size_t at = 0; at < header.size(); ++at) {
        if (!column.emplace(header[at], at).second) {
          return Fail(error, path, 1,
                      "the column " + EscapeText(header[at]) + " twice");
        }
      }
      std::vector<std::string> needed = {"setup", "run", "rose_strictly",
                                         "fault"};
      for (int rank = 0; rank < WORKER_COUNT; ++rank) {
        needed.push_back(ShortLevelName(LevelOrder.workerOfRank[rank]));
      }
      for (const std::string& name : needed) {
        if (column.count(name) == 0) {
          return Fail(error, path, 1,
                      "no column " + name + ": not a lab's runs.tsv");
        }
      }
      setupColumn = column["setup"];
      roseColumn = column["rose_strictly"];
      faultColumn = column["fault"];
      for (int rank = 0; rank < WORKER_COUNT; ++rank) {
        levelColumn[rank] =
            column[ShortLevelName(LevelOrder.workerOfRank[rank])];
      }
      continue;
    }
    if (fields.size() != header.size()) {
      return Fail(error, path, lineNumber,
                  Count(static_cast<std::int64_t>(fields.size())) +
                      " fields where the header has " +
                      Count(static_cast<std::int64_t>(header.size())));
    }
    const std::string& name = fields[setupColumn];
    if (!IsPlainName(name)) {
      return Fail(error, path, lineNumber,
                  "a set-up's name the lab never writes");
    }
    auto found = setupAt.find(name);
    if (found == setupAt.end()) {
      if (static_cast<int>(lab.setups.size()) == kMostSetups) {
        return Fail(error, path, lineNumber, "more set-ups than a lab runs");
      }
      found = setupAt.emplace(name, lab.setups.size()).first;
      lab.setups.push_back(ComparedSetup{});
      lab.setups.back().name = name;
    }
    ComparedSetup& setup = lab.setups[found->second];
    if (setup.runs == kMostRuns) {
      return Fail(error, path, lineNumber,
                  "more runs of " + name + " than a lab makes");
    }
    ++setup.runs;
    const bool failed = fields[faultColumn] != "-";
    if (fields[faultColumn].empty()) {
      return Fail(error, path, lineNumber, "an empty fault field");
    }
    setup.failed += failed;
    const std::string& rose = fields[roseColumn];
    if (fields[levelColumn[0]] == "-") {
      // A run whose report was not read: no tallies, a fault, no rising.
      for (int rank = 0; rank < WORKER_COUNT; ++rank) {
        if (fields[levelColumn[rank]] != "-") {
          return Fail(error, path, lineNumber, "tallies of only some levels");
        }
      }
      if (!failed || rose != "-") {
        return Fail(error, path, lineNumber,
                    "a run without tallies that is not named as failed");
      }
      continue;
    }
    std::array<std::int64_t, WORKER_COUNT> tallies;
    bool rising = true;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      if (!ParseTally(fields[levelColumn[rank]], tallies[rank])) {
        return Fail(error, path, lineNumber,
                    std::string("the tally of ") +
                        ShortLevelName(LevelOrder.workerOfRank[rank]) +
                        " is not a count");
      }
      if (rank > 0) rising = rising && tallies[rank] > tallies[rank - 1];
    }
    if (rose != (rising ? "yes" : "no")) {
      return Fail(error, path, lineNumber,
                  "rose_strictly disagrees with the tallies");
    }
    if (failed) {
      return Fail(error, path, lineNumber, "tallies of a run named as failed");
    }
    ++setup.read;
    setup.rose += rising;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      setup.tallies[rank].push_back(tallies[rank]);
    }
  }
  if (lineNumber < 1) return Fail(error, path, 0, "no header");
  return true;
}

std::vector<SetupPair> PairSetups(const LabRuns& a, const LabRuns& b,
                                  bool& eachWithEach) {
  std::vector<SetupPair> pairs;
  for (const ComparedSetup& setup : a.setups) {
    for (const ComparedSetup& other : b.setups) {
      if (other.name == setup.name) pairs.push_back({&setup, &other});
    }
  }
  // Nothing of one name: each with each, as few as a reader can take in.
  eachWithEach =
      pairs.empty() && a.setups.size() * b.setups.size() <= kMostPairs;
  for (std::size_t i = 0; eachWithEach && i < a.setups.size(); ++i) {
    for (const ComparedSetup& other : b.setups) {
      pairs.push_back({&a.setups[i], &other});
    }
  }
  return pairs;
}

std::string CompareText(const LabRuns& a, const LabRuns& b,
                        const std::vector<SetupPair>& pairs,
                        bool eachWithEach) {
  std::string text =
      "A: " + EscapeText(a.dir) + "\nB: " + EscapeText(b.dir) + "\n";
  if (eachWithEach) {
    text += "no set-up in both by name: each of A's against each of B's\n";
  }
  for (const SetupPair& pair : pairs) {
    text += "\n" + pair.a->name +
            (pair.a->name == pair.b->name
                 ? ""
                 : " (A) against " + pair.b->name + " (B)") +
            "\n";
    text += "  runs read/failed  A " + Count(pair.a->read) + "/" +
            Count(pair.a->failed) + ", B " + Count(pair.b->read) + "/" +
            Count(pair.b->failed) + "\n";
    text += "  rose strictly     A " + RoseText(*pair.a) + ", B " +
            RoseText(*pair.b) + " (Wilson 95 %)\n";
    text += "  " + Padded("level", 14, false) + Padded("median A", 9, true) +
            Padded("median B", 10, true) + Padded("B - A", 8, true) + "  " +
            Padded("its interval (level)", 25, false) + "p, Mann-Whitney\n";
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      const LevelComparison level = CompareLevel(*pair.a, *pair.b, rank);
      std::string row =
          "  " +
          Padded(ShortLevelName(LevelOrder.workerOfRank[rank]), 14, false);
      if (!level.any) {
        text += row + "no runs read in one of them\n";
        continue;
      }
      const Interval& interval = level.shift.interval;
      row += Padded(Count(level.medianA), 9, true) +
             Padded(Count(level.medianB), 10, true) +
             Padded(Signed(level.shift.estimate), 8, true) + "  " +
             Padded(Signed(interval.low) + " to " + Signed(interval.high) +
                        " (" + Percent(interval.coverage) + ")",
                    25, false) +
             PValue(level.test);
      text += row + "\n";
    }
  }
  text +=
      "\nB - A: the Hodges-Lehmann shift, the median of the differences "
      "of a B run and an A run;\n"
      "its interval lies between order statistics of those differences and "
      "holds the true shift\n"
      "with the level in brackets (95 % or more where there are runs enough). "
      "p: Mann-Whitney U,\n"
      "two-sided, exact below 50 runs without ties, else normal with tie and "
      "continuity correction.\n";
  return text;
}

std::string CompareSvg(const LabRuns& a, const LabRuns& b,
                       const std::vector<SetupPair>& pairs) {
  constexpr int kTop = 64, kTitle = 30, kLane = 30;
  const int block = kTitle + kLane * WORKER_COUNT + 10;
  std::string svg = SvgOpen(kTop + block * static_cast<int>(pairs.size()));
  svg +=
      "<circle cx=\"24\" cy=\"20\" r=\"4\" fill=\"white\" stroke=\"#333\" "
      "stroke-width=\"1.5\"/>\n<text x=\"34\" y=\"24\">A: " +
      XmlText(a.dir) + "</text>\n";
  svg +=
      "<circle cx=\"24\" cy=\"42\" r=\"4\" fill=\"#333\"/>\n"
      "<text x=\"34\" y=\"46\">B: " +
      XmlText(b.dir) + "</text>\n<text x=\"" +
      std::to_string(kSvgPlotLeft + kSvgPlotWidth + 10) +
      "\" y=\"46\">B - A, its interval, p</text>\n";
  int top = kTop;
  for (const SetupPair& pair : pairs) {
    svg +=
        "<text x=\"10\" y=\"" + std::to_string(top + 20) +
        "\" font-size=\"14\" font-weight=\"bold\">" + XmlText(pair.a->name) +
        (pair.a->name == pair.b->name ? std::string()
                                      : " against " + XmlText(pair.b->name)) +
        " \xe2\x80\x94 rose strictly A " + XmlText(RoseText(*pair.a)) + ", B " +
        XmlText(RoseText(*pair.b)) + "</text>\n";
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      const int y = top + kTitle + kLane * rank + kLane / 2;
      const char* colour = LevelColour(rank);
      svg += "<text x=\"10\" y=\"" + std::to_string(y + 4) + "\">" +
             ShortLevelName(LevelOrder.workerOfRank[rank]) + "</text>\n";
      const LevelComparison level = CompareLevel(*pair.a, *pair.b, rank);
      // One scale per lane for both labs: their least to their greatest.
      std::int64_t least = 0, greatest = 1;
      bool first = true;
      for (const auto* tallies :
           {&pair.a->tallies[rank], &pair.b->tallies[rank]}) {
        for (std::int64_t tally : *tallies) {
          least = first ? tally : std::min(least, tally);
          greatest = first ? tally : std::max(greatest, tally);
          first = false;
        }
      }
      if (greatest <= least) greatest = least + 1;
      const auto x = [&](double value) {
        return SvgNumber(kSvgPlotLeft +
                         kSvgPlotWidth * (value - least) / (greatest - least));
      };
      svg += "<line x1=\"" + std::to_string(kSvgPlotLeft) + "\" x2=\"" +
             std::to_string(kSvgPlotLeft + kSvgPlotWidth) + "\" y1=\"" +
             std::to_string(y) + "\" y2=\"" + std::to_string(y) +
             "\" stroke=\"#ddd\"/>\n";
      svg += "<text x=\"" + std::to_string(kSvgPlotLeft - 6) + "\" y=\"" +
             std::to_string(y + 4) +
             "\" text-anchor=\"end\" font-size=\"10\">" + Count(least) +
             "</text>\n<text x=\"" +
             std::to_string(kSvgPlotLeft + kSvgPlotWidth + 4) + "\" y=\"" +
             std::to_string(y - 6) + "\" font-size=\"10\">" + Count(greatest) +
             "</text>\n";
      for (std::int64_t tally : pair.a->tallies[rank]) {
        svg += "<circle cx=\"" + x(tally) + "\" cy=\"" + std::to_string(y - 6) +
               "\" r=\"3.5\" fill=\"white\" stroke=\"" + colour +
               "\" stroke-width=\"1.5\"/>\n";
      }
      for (std::int64_t tally : pair.b->tallies[rank]) {
        svg += "<circle cx=\"" + x(tally) + "\" cy=\"" + std::to_string(y + 6) +
               "\" r=\"3.5\" fill=\"" + colour + "\"/>\n";
      }
      if (!level.any) continue;
      for (const auto& [median, dy] :
           {std::pair<double, int>{double(level.medianA), -6},
            std::pair<double, int>{double(level.medianB), 6}}) {
        svg += "<line x1=\"" + x(median) + "\" x2=\"" + x(median) + "\" y1=\"" +
               std::to_string(y + dy - 6) + "\" y2=\"" +
               std::to_string(y + dy + 6) +
               "\" stroke=\"#222\" "
               "stroke-width=\"2\"/>\n";
      }
      const Interval& interval = level.shift.interval;
      svg += "<text x=\"" + std::to_string(kSvgPlotLeft + kSvgPlotWidth + 60) +
             "\" y=\"" + std::to_string(y + 4) + "\">" +
             Signed(level.shift.estimate) + " [" + Signed(interval.low) + ", " +
             Signed(interval.high) + "] " + Percent(interval.coverage) +
             ", p " + XmlText(PValue(level.test)) + "</text>\n";
    }
    top += block;
  }
  return svg + "</svg>\n";
}

namespace {

// Opens the figure as the shell's > would, but refuses either runs.tsv.
int OpenFigure(const std::string& path, const LabRuns& a, const LabRuns& b) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "priority-lab: %s: %s\n", EscapeText(path).c_str(),
                 std::strerror(errno));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::fprintf(stderr, "priority-lab: %s: %s\n", EscapeText(path).c_str(),
                 std::strerror(errno));
    close(fd);
    return -1;
  }
  for (const LabRuns* lab : {&a, &b}) {
    if (st.st_dev == lab->device && st.st_ino == lab->inode) {
      std::fprintf(stderr, "priority-lab: %s: is %s/runs.tsv, an input\n",
                   EscapeText(path).c_str(), EscapeText(lab->dir).c_str());
      close(fd);
      return -1;
    }
  }
  if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    std::fprintf(stderr, "priority-lab: %s: %s\n", EscapeText(path).c_str(),
                 std::strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int RunCompare(const std::string& dirA, const std::string& dirB,
               const std::string& figure) {
  LabRuns a, b;
  std::string error;
  if (!ReadLabRuns(dirA, a, error) || !ReadLabRuns(dirB, b, error)) {
    std::fprintf(stderr, "priority-lab: %s\n", error.c_str());
    return 1;
  }
  bool eachWithEach = false;
  const std::vector<SetupPair> pairs = PairSetups(a, b, eachWithEach);
  if (pairs.empty()) {
    std::fprintf(stderr,
                 "priority-lab: %s and %s have no set-up in both, and too "
                 "many to compare each with each\n",
                 EscapeText(dirA).c_str(), EscapeText(dirB).c_str());
    return 1;
  }
  bool ok = true;
  if (!figure.empty()) {
    const int fd = OpenFigure(figure, a, b);
    if (fd < 0) return 1;
    ok = WriteAll(fd, CompareSvg(a, b, pairs));
    if (!ok) {
      std::fprintf(stderr, "priority-lab: %s: %s\n", EscapeText(figure).c_str(),
                   std::strerror(errno));
    }
    if (close(fd) != 0 && ok) {
      std::fprintf(stderr, "priority-lab: %s: %s\n", EscapeText(figure).c_str(),
                   std::strerror(errno));
      ok = false;
    }
  }
  std::fputs(CompareText(a, b, pairs, eachWithEach).c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "priority-lab: write error: %s\n",
                 std::strerror(errno));
    ok = false;
  }
  return ok ? 0 : 1;
}
