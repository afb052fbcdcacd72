// SPDX-License-Identifier: MIT
#include "plot/summary_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "experiment/experiment.h"
#include "model/prediction.h"
#include "plot/svg.h"

namespace {

constexpr int kWidth = 1180;
constexpr int kLeft = 150;
constexpr int kPlotWidth = 700;
constexpr int kNotesLeft = kLeft + kPlotWidth + 20;
constexpr int kKeyHeight = 56;
constexpr int kTitleHeight = 22;
constexpr int kCountsHeight = 20;
constexpr int kLane = 24;        // height of a level's lane
constexpr int kMarkHeight = 16;  // a mark of the fullest pixel column
constexpr int kAxisHeight = 40;
constexpr int kRowGap = 12;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The scale's end: the greatest tally or prediction, rounded up to a step of
// 1, 2 or 5 times a power of ten that gives a handful of ticks.
void ScaleOf(const std::vector<SummarySet>& sets, double& end, double& step) {
  double greatest = 1;
  for (const SummarySet& set : sets) {
    for (const std::vector<std::int64_t>& tallies : set.summary.tallies) {
      for (std::int64_t tally : tallies) {
        greatest = std::max(greatest, static_cast<double>(tally));
      }
    }
    if (set.hasModel) {
      for (double predicted : PredictedTallies(set.model)) {
        greatest = std::max(greatest, predicted);
      }
    }
  }
  const double power = std::pow(10.0, std::floor(std::log10(greatest / 5)));
  step = power;
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (greatest / step <= 8) break;
  }
  end = std::ceil(greatest / step) * step;
}

struct Scale {
  double end;
  double X(double entries) const { return kLeft + kPlotWidth * entries / end; }
};

void Key(std::string& svg) {
  svg +=
      "<text x=\"20\" y=\"22\" font-size=\"15\" font-weight=\"bold\">"
      "Tallies of many runs, per level</text>\n"
      "<text x=\"20\" y=\"42\" fill=\"#444\">each mark: the reports whose "
      "tally falls on that pixel column (taller: more of them); box: "
      "quartiles; black bar: median; line: least to greatest; "
      "\xe2\x96\xbc: the model's prediction</text>\n";
}

// One level's lane: marks, then the box, the median and the prediction.
void Lane(std::string& svg, const std::vector<std::int64_t>& tallies, int level,
          int top, const Scale& scale, double predicted) {
  const double middle = top + kLane / 2.0;
  svg += "<text x=\"" + std::to_string(kLeft - 8) + "\" y=\"" +
         Number(middle + 4) + "\" text-anchor=\"end\">" +
         ShortLevelName(LevelOrder.workerOfRank[level]) + "</text>\n";
  if (tallies.empty()) return;
  const Spread spread = SpreadOf(tallies);
  // Reports per pixel column: a mark each, however many reports there are.
  std::vector<std::int64_t> columns(kPlotWidth + 1);
  for (std::int64_t tally : tallies) {
    const int column = static_cast<int>(
        std::min<double>(kPlotWidth, std::floor(scale.X(tally) - kLeft)));
    ++columns[std::max(0, column)];
  }
  const std::int64_t fullest =
      *std::max_element(columns.begin(), columns.end());
  svg += "<line x1=\"" + Number(scale.X(spread.least)) + "\" x2=\"" +
         Number(scale.X(spread.greatest)) + "\" y1=\"" + Number(middle) +
         "\" y2=\"" + Number(middle) + "\" stroke=\"#888\"/>\n";
  svg += "<g fill=\"" + std::string(LevelColour(level)) + "\">";
  for (int column = 0; column <= kPlotWidth; ++column) {
    if (columns[column] == 0) continue;
    // A lone report still shows beside thousands in another column.
    const double height =
        std::max(2.0, kMarkHeight * static_cast<double>(columns[column]) /
                          static_cast<double>(fullest));
    svg += "<rect x=\"" + std::to_string(kLeft + column) + "\" y=\"" +
           Number(middle - height / 2) + "\" width=\"1.5\" height=\"" +
           Number(height) + "\"/>";
  }
  svg += "</g>\n";
  const double low = scale.X(spread.lowerQuartile);
  svg += "<rect x=\"" + Number(low) + "\" y=\"" +
         Number(middle - kMarkHeight / 2.0 - 2) + "\" width=\"" +
         Number(scale.X(spread.upperQuartile) - low) + "\" height=\"" +
         std::to_string(kMarkHeight + 4) +
         "\" fill=\"none\" stroke=\"#222\"/>\n";
  const double median = scale.X(spread.median);
  svg += "<line x1=\"" + Number(median) + "\" x2=\"" + Number(median) +
         "\" y1=\"" + Number(middle - kMarkHeight / 2.0 - 2) + "\" y2=\"" +
         Number(middle + kMarkHeight / 2.0 + 2) +
         "\" stroke=\"black\" stroke-width=\"2\"/>\n";
  std::string note = "median " + std::to_string(spread.median);
  if (predicted >= 0) {
    const double x = scale.X(predicted);
    const double y = middle - kMarkHeight / 2.0 - 3;
    svg += "<polygon points=\"" + Number(x - 4) + "," + Number(y - 6) + " " +
           Number(x + 4) + "," + Number(y - 6) + " " + Number(x) + "," +
           Number(y) + "\" fill=\"black\"/>\n";
    note += ", model " + std::to_string(std::llround(predicted));
    double percent;
    if (Deviation(spread.median, predicted, percent)) {
      char text[32];
      // U+2212, the minus sign, reads better than a hyphen.
      std::snprintf(text, sizeof text, " (%s%.1f%%)",
                    percent < 0 ? "\xe2\x88\x92" : "+", std::fabs(percent));
      note += text;
    }
  }
  svg += "<text x=\"" + std::to_string(kNotesLeft) + "\" y=\"" +
         Number(middle + 4) + "\">" + note + "</text>\n";
}

void Axis(std::string& svg, int top, const Scale& scale, double step) {
  svg += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" +
         std::to_string(kLeft + kPlotWidth) + "\" y1=\"" + std::to_string(top) +
         "\" y2=\"" + std::to_string(top) + "\" stroke=\"#444\"/>\n";
  for (double mark = 0; mark <= scale.end + step / 2; mark += step) {
    svg += "<text x=\"" + Number(scale.X(mark)) + "\" y=\"" +
           std::to_string(top + 14) + "\" text-anchor=\"middle\">" +
           std::to_string(std::llround(mark)) + "</text>\n";
  }
  svg += "<text x=\"" + std::to_string(kLeft + kPlotWidth / 2) + "\" y=\"" +
         std::to_string(top + 30) +
         "\" text-anchor=\"middle\">entries in the run log (of " +
         std::to_string(LOG_LIMIT) + ")</text>\n";
}

int RowHeight(const SummarySet& set) {
  return (set.title.empty() ? 0 : kTitleHeight) + kCountsHeight +
         WORKER_COUNT * kLane + kAxisHeight + kRowGap;
}

}  // namespace

std::string RenderSummarySvg(const std::vector<SummarySet>& sets) {
  double end, step;
  ScaleOf(sets, end, step);
  const Scale scale{end};
  int height = kKeyHeight;
  for (const SummarySet& set : sets) height += RowHeight(set);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(kWidth) + "\" height=\"" + std::to_string(height) +
      "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
      std::to_string(height) +
      "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  Key(svg);
  int top = kKeyHeight;
  for (const SummarySet& set : sets) {
    svg += "<g>\n";
    int y = top;
    if (!set.title.empty()) {
      svg += "<text x=\"20\" y=\"" + std::to_string(y + 16) +
             "\" font-size=\"14\" font-weight=\"bold\">" + XmlText(set.title) +
             "</text>\n";
      y += kTitleHeight;
    }
    const TallySummary& s = set.summary;
    svg += "<text x=\"20\" y=\"" + std::to_string(y + 14) + "\">" +
           std::to_string(s.reports) + " reports; tallies rose strictly " +
           "with the level in " + std::to_string(s.risingStrictly) + " of " +
           std::to_string(s.reports) + "; every level ran in " +
           std::to_string(s.everyLevelRan) + "</text>\n";
    y += kCountsHeight;
    const std::array<double, WORKER_COUNT> predicted =
        set.hasModel
            ? PredictedTallies(set.model)
            : std::array<double, WORKER_COUNT>{-1, -1, -1, -1, -1, -1, -1};
    // TIME_CRITICAL at the top, as in the panels.
    for (int level = WORKER_COUNT - 1; level >= 0; --level) {
      Lane(svg, s.tallies[level], level, y, scale, predicted[level]);
      y += kLane;
    }
    Axis(svg, y + 4, scale, step);
    svg += "</g>\n";
    top += RowHeight(set);
  }
  svg += "</svg>\n";
  return svg;
}
