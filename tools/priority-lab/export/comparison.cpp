// SPDX-License-Identifier: MIT
#include "export/comparison.h"

#include <algorithm>

#include "export/cells.h"
#include "plot/svg.h"
#include "results/setup_result.h"
#include "results/words.h"
#include "text/escape.h"

namespace {

std::string Percent(double share) { return Format("%.1f%%", share * 100); }

// The level an interval holds its value with, "about" where that level is
// the normal approximation's rather than the exact distribution's.
std::string LevelText(const Interval& interval) {
  return (interval.approximate ? "about " : "") + Percent(interval.coverage);
}

std::string PValue(const RankTest& test) {
  const std::string p =
      test.p < 0.0001 ? Format("%.1e", test.p) : Format("%.4f", test.p);
  return p + (test.exact ? " exact" : " normal");
}

std::string Signed(double value) { return Format("%+.0f", value); }

}  // namespace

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
    text += "  rose strictly     A " + RoseText(pair.a->rose, pair.a->read) +
            ", B " + RoseText(pair.b->rose, pair.b->read) + " (" +
            kRoseInterval + ")\n";
    text += "  " + Padded("level", 14, false) + Padded("median A", 9, true) +
            Padded("median B", 10, true) + Padded("B - A", 8, true) + "  " +
            Padded("its interval (level)", 25, false) + "p, Mann-Whitney\n";
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      const LevelComparison& level = pair.levels[rank];
      std::string row = "  " + Padded(RankName(rank), 14, false);
      if (!level.any) {
        text += row + "no runs read in one of them\n";
        continue;
      }
      const Interval& interval = level.shift.interval;
      row += Padded(Count(level.medianA), 9, true) +
             Padded(Count(level.medianB), 10, true) +
             Padded(Signed(level.shift.estimate), 8, true) + "  " +
             Padded(Signed(interval.low) + " to " + Signed(interval.high) +
                        " (" + LevelText(interval) + ") ",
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
      "with the level in brackets (95 % or more where there are runs enough; "
      "\"about\" where it is\n"
      "the normal approximation's). p: Mann-Whitney U, two-sided, exact "
      "without ties wherever its\n"
      "table is no dearer than 49 against 49, else normal with tie and "
      "continuity correction.\n";
  return text;
}

namespace {

constexpr int kSvgTop = 64, kSvgTitle = 30, kSvgLane = 30;

// A hollow mark for A and a filled one for B, each with its folder.
std::string SvgLegend(const LabRuns& a, const LabRuns& b) {
  return "<circle cx=\"24\" cy=\"20\" r=\"4\" fill=\"white\" "
         "stroke=\"#333\" "
         "stroke-width=\"1.5\"/>\n<text x=\"34\" y=\"24\">A: " +
         XmlText(a.dir) +
         "</text>\n"
         "<circle cx=\"24\" cy=\"42\" r=\"4\" fill=\"#333\"/>\n"
         "<text x=\"34\" y=\"46\">B: " +
         XmlText(b.dir) + "</text>\n<text x=\"" +
         std::to_string(kSvgPlotLeft + kSvgPlotWidth + 10) +
         "\" y=\"46\">B - A, its interval, p</text>\n";
}

std::string SvgPairTitle(const SetupPair& pair, int top) {
  return "<text x=\"10\" y=\"" + std::to_string(top + 20) +
         "\" font-size=\"14\" font-weight=\"bold\">" + XmlText(pair.a->name) +
         (pair.a->name == pair.b->name ? std::string()
                                       : " against " + XmlText(pair.b->name)) +
         " \xe2\x80\x94 rose strictly A " +
         XmlText(RoseText(pair.a->rose, pair.a->read)) + ", B " +
         XmlText(RoseText(pair.b->rose, pair.b->read)) + " (" + kRoseInterval +
         ")</text>\n";
}

// A level's lane at y: both labs' runs on one scale, their least to their
// greatest, A's above the line and B's below, each median a bar, and B - A
// with its interval and p beside.
std::string SvgLane(const SetupPair& pair, int rank, int y) {
  const char* colour = LevelColour(rank);
  std::string svg = "<text x=\"10\" y=\"" + std::to_string(y + 4) + "\">" +
                    RankName(rank) + "</text>\n";
  const LevelComparison& level = pair.levels[rank];
  std::int64_t least = 0, greatest = 1;
  bool first = true;
  for (const auto* tallies : {&pair.a->tallies[rank], &pair.b->tallies[rank]}) {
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
         std::to_string(y + 4) + "\" text-anchor=\"end\" font-size=\"10\">" +
         Count(least) + "</text>\n<text x=\"" +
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
  if (!level.any) return svg;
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
         Signed(interval.high) + "] " + LevelText(interval) + ", p " +
         XmlText(PValue(level.test)) + "</text>\n";
  return svg;
}

}  // namespace

std::string CompareSvg(const LabRuns& a, const LabRuns& b,
                       const std::vector<SetupPair>& pairs) {
  const int block = kSvgTitle + kSvgLane * WORKER_COUNT + 10;
  std::string svg = SvgOpen(kSvgTop + block * static_cast<int>(pairs.size()));
  svg += SvgLegend(a, b);
  int top = kSvgTop;
  for (const SetupPair& pair : pairs) {
    svg += SvgPairTitle(pair, top);
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      svg +=
          SvgLane(pair, rank, top + kSvgTitle + kSvgLane * rank + kSvgLane / 2);
    }
    top += block;
  }
  return svg + "</svg>\n";
}
