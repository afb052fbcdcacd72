// SPDX-License-Identifier: MIT
#include "plot/summary_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "experiment/experiment.h"
#include "model/prediction.h"
#include "plot/svg.h"
#include "text/escape.h"

namespace {

constexpr int kLeft = kSvgPlotLeft;
constexpr int kPlotWidth = kSvgPlotWidth;
constexpr int kNotesLeft = kLeft + kPlotWidth + 20;
constexpr int kKeyHeight = 72;
constexpr int kTitleHeight = 22;
constexpr int kCountsHeight = 20;
constexpr int kLane = 36;        // height of a level's lane
constexpr int kMarkHeight = 16;  // a mark of the fullest pixel column
constexpr int kFootHeight = 24;
constexpr int kRowGap = 12;

// Each level on a scale of its own, the same in every set's row: from the
// least to the greatest of its tallies and predictions, with a margin, so
// that a spread of a few per cent fills the lane.
struct Scale {
  double low;
  double high;
  double X(double entries) const {
    return kLeft + kPlotWidth * (entries - low) / (high - low);
  }
};

using Prediction = std::array<double, WORKER_COUNT>;

std::array<Scale, WORKER_COUNT> ScalesOf(
    const std::vector<SummarySet>& sets,
    const std::vector<Prediction>& predictions) {
  std::array<Scale, WORKER_COUNT> scales;
  for (int level = 0; level < WORKER_COUNT; ++level) {
    double least = -1, greatest = -1;
    auto take = [&](double value) {
      if (least < 0 || value < least) least = value;
      if (value > greatest) greatest = value;
    };
    for (const SummarySet& set : sets) {
      for (std::int64_t tally : set.summary.tallies[level]) {
        take(static_cast<double>(tally));
      }
    }
    for (const auto& predicted : predictions) {
      if (predicted[level] >= 0) take(predicted[level]);
    }
    if (least < 0) least = greatest = 0;
    const double margin = std::max(1.0, 0.05 * (greatest - least));
    scales[level] = {std::max(0.0, least - margin), greatest + margin};
  }
  return scales;
}

void Key(std::string& svg) {
  svg +=
      "<text x=\"20\" y=\"22\" font-size=\"15\" font-weight=\"bold\">"
      "The spread of each level's tallies, per set-up (entries)</text>\n"
      "<text x=\"20\" y=\"42\" fill=\"#444\">Each level on a scale of its "
      "own, the same in every row, its ends and middle below its lane. A "
      "mark: the reports whose tally falls on that pixel column (taller: "
      "more of them).</text>\n"
      "<text x=\"20\" y=\"58\" fill=\"#444\">Box: quartiles; black bar: "
      "median; grey line: least to greatest; \xe2\x96\xbc: the one-processor "
      "model's prediction, on rows of one processor only.</text>\n";
}

// One level's lane: marks, then the box, the median and the prediction.
void Lane(std::string& svg, const std::vector<std::int64_t>& tallies, int level,
          int top, const Scale& scale, double predicted) {
  const double middle = top + 14;
  svg += "<text x=\"" + std::to_string(kLeft - 8) + "\" y=\"" +
         SvgNumber(middle + 4) + "\" text-anchor=\"end\">" +
         ShortLevelName(LevelOrder.workerOfRank[level]) + "</text>\n";
  // The lane's ends and middle, in entries, small below it.
  for (int at = 0; at <= 2; ++at) {
    const double entries = scale.low + (scale.high - scale.low) * at / 2;
    svg += "<text x=\"" + SvgNumber(scale.X(entries)) + "\" y=\"" +
           SvgNumber(top + 33) + "\" font-size=\"9\" fill=\"#666\" " +
           "text-anchor=\"" +
           (at == 0   ? "start"
            : at == 1 ? "middle"
                      : "end") +
           "\">" + std::to_string(std::llround(entries)) + "</text>\n";
  }
  svg += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" +
         std::to_string(kLeft + kPlotWidth) + "\" y1=\"" + SvgNumber(top + 24) +
         "\" y2=\"" + SvgNumber(top + 24) + "\" stroke=\"#ccc\"/>\n";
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
  svg += "<line x1=\"" + SvgNumber(scale.X(spread.least)) + "\" x2=\"" +
         SvgNumber(scale.X(spread.greatest)) + "\" y1=\"" + SvgNumber(middle) +
         "\" y2=\"" + SvgNumber(middle) + "\" stroke=\"#888\"/>\n";
  svg += "<g fill=\"" + std::string(LevelColour(level)) + "\">";
  for (int column = 0; column <= kPlotWidth; ++column) {
    if (columns[column] == 0) continue;
    // A lone report still shows beside thousands in another column.
    const double height =
        std::max(2.0, kMarkHeight * static_cast<double>(columns[column]) /
                          static_cast<double>(fullest));
    svg += "<rect x=\"" + std::to_string(kLeft + column) + "\" y=\"" +
           SvgNumber(middle - height / 2) + "\" width=\"1.5\" height=\"" +
           SvgNumber(height) + "\"/>";
  }
  svg += "</g>\n";
  const double low = scale.X(spread.lowerQuartile);
  svg += "<rect x=\"" + SvgNumber(low) + "\" y=\"" +
         SvgNumber(middle - kMarkHeight / 2.0 - 2) + "\" width=\"" +
         SvgNumber(scale.X(spread.upperQuartile) - low) + "\" height=\"" +
         std::to_string(kMarkHeight + 4) +
         "\" fill=\"none\" stroke=\"#222\"/>\n";
  const double median = scale.X(spread.median);
  svg += "<line x1=\"" + SvgNumber(median) + "\" x2=\"" + SvgNumber(median) +
         "\" y1=\"" + SvgNumber(middle - kMarkHeight / 2.0 - 2) + "\" y2=\"" +
         SvgNumber(middle + kMarkHeight / 2.0 + 2) +
         "\" stroke=\"black\" stroke-width=\"2\"/>\n";
  std::string note = "median " + std::to_string(spread.median);
  if (predicted >= 0) {
    const double x = scale.X(predicted);
    const double y = middle - kMarkHeight / 2.0 - 3;
    svg += "<polygon points=\"" + SvgNumber(x - 4) + "," + SvgNumber(y - 6) +
           " " + SvgNumber(x + 4) + "," + SvgNumber(y - 6) + " " +
           SvgNumber(x) + "," + SvgNumber(y) + "\" fill=\"black\"/>\n";
    note += ", model " + std::to_string(std::llround(predicted));
    double percent;
    // IDLE's SCHED_IDLE is no weight among the others: its model is told,
    // never measured against.
    if (level == 0) {
      note += " (not its measure)";
    } else if (Deviation(spread.median, predicted, percent)) {
      char text[32];
      // U+2212, the minus sign, reads better than a hyphen.
      std::snprintf(text, sizeof text, " (%s%.1f%%)",
                    percent < 0 ? "\xe2\x88\x92" : "+", std::fabs(percent));
      note += text;
    }
  }
  svg += "<text x=\"" + std::to_string(kNotesLeft) + "\" y=\"" +
         SvgNumber(middle + 4) + "\">" + note + "</text>\n";
}

int RowHeight(const SummarySet& set) {
  return (set.title.empty() ? 0 : kTitleHeight) + kCountsHeight +
         WORKER_COUNT * kLane + kFootHeight + kRowGap;
}

}  // namespace

namespace {

// A set-up's panel, in its own coordinates: kSetupSvgWidth wide.
constexpr int kPanelLeft = 52;  // the share axis
constexpr int kPanelRight = 548;
constexpr int kPanelPlotTop = 108;
constexpr int kPanelPlotHeight = 200;
constexpr int kPanelBelowPlot = 92;  // swatches, names, medians, caption
constexpr int kPanelGap = 40;        // between two panels abreast
constexpr int kPlacementHead = 46;
constexpr int kMostRunsPlaced = 12;
constexpr int kPlacementLeft = 72;
constexpr int kPlacementRight = 548;
constexpr double kDot = 3.5;  // a run's dot, radius

// How wide a character is drawn, in ems of DejaVu Sans (the sans-serif of
// Debian's browsers; others are narrower): printable ASCII from the font's
// advances, anything else as wide as an em, so that a title measured so is
// never wider than drawn.
double CharacterWidth(long point) {
  // Advances of ' ' to '~' in 2048ths of an em.
  static const short kAdvance[95] = {
      651,  821,  940,  1716, 1303, 1946, 1595, 563,  799,  799,  1024, 1716,
      651,  739,  651,  690,  1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303,
      1303, 1303, 690,  690,  1716, 1716, 1716, 1087, 2048, 1401, 1405, 1430,
      1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
      1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,
      690,  799,  1716, 1024, 1024, 1255, 1300, 1126, 1300, 1260, 721,  1300,
      1298, 569,  569,  1186, 569,  1995, 1298, 1253, 1300, 1300, 842,  1067,
      803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};
  if (point >= 0x20 && point < 0x7f) return kAdvance[point - 0x20] / 2048.0;
  return 1.0;
}

// The title cut, at a whole character and with an ellipsis, to what `width`
// pixels hold at `size` pixels in bold (a tenth wider than regular).
std::string Fitted(const std::string& title, double width, double size) {
  const double em = size * 1.1;
  const double room = width / em - CharacterWidth(0x2026);
  double used = 0;
  std::size_t at = 0;
  std::size_t fits = 0;  // bytes that fit beside an ellipsis
  while (at < title.size()) {
    int length;
    used += CharacterWidth(DecodeUtf8(title, at, length));
    at += length;
    if (used <= room) fits = at;
  }
  if (used <= width / em) return title;
  return title.substr(0, fits) + "\xe2\x80\xa6";
}

std::string Text(double x, double y, const std::string& text,
                 const std::string& attributes = "") {
  return "<text x=\"" + SvgNumber(x) + "\" y=\"" + SvgNumber(y) + "\"" +
         (attributes.empty() ? "" : " " + attributes) + ">" + text +
         "</text>\n";
}

// The marks, one drawing each, so that the legend shows the very marks.
std::string Dot(double x, double y, const char* colour) {
  return "<circle class=\"run\" cx=\"" + SvgNumber(x) + "\" cy=\"" +
         SvgNumber(y) + "\" r=\"" + SvgNumber(kDot) + "\" fill=\"" + colour +
         "\" fill-opacity=\"0.85\"/>";
}
std::string Diamond(double x, double y, const char* colour) {
  return "<path class=\"time\" d=\"M" + SvgNumber(x) + " " +
         SvgNumber(y - 4.5) +
         "l4.5 4.5l-4.5 4.5l-4.5 -4.5z\" fill=\"white\" "
         "stroke=\"" +
         colour + "\" stroke-width=\"1.5\"/>";
}
std::string MedianBar(double x, double y, double half) {
  return "<line class=\"median\" x1=\"" + SvgNumber(x - half) + "\" x2=\"" +
         SvgNumber(x + half) + "\" y1=\"" + SvgNumber(y) + "\" y2=\"" +
         SvgNumber(y) + "\" stroke=\"#111\" stroke-width=\"2.5\"/>";
}
// Pointing right, its tip at (x, y).
std::string ModelMark(double x, double y) {
  return "<path class=\"model\" d=\"M" + SvgNumber(x) + " " + SvgNumber(y) +
         "l-8 -5v10z\" fill=\"#111\"/>";
}
std::string Ring(double x, double y) {
  return "<circle class=\"outlier\" cx=\"" + SvgNumber(x) + "\" cy=\"" +
         SvgNumber(y) +
         "\" r=\"6.5\" fill=\"none\" stroke=\"#d00\" "
         "stroke-width=\"1.5\"/>";
}

double MedianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

// A level's shares in one set: each run's (or report's), and which are far.
struct LevelShares {
  std::vector<double> tally, time;
  std::vector<bool> farOut;
};

std::array<LevelShares, WORKER_COUNT> SharesOf(const SummarySet& set) {
  std::array<LevelShares, WORKER_COUNT> levels;
  if (!set.runs.empty()) {
    for (const RunStrip& run : set.runs) {
      for (int rank = 0; rank < WORKER_COUNT; ++rank) {
        levels[rank].tally.push_back(run.share[rank]);
        levels[rank].farOut.push_back(run.farOut[rank]);
        if (run.timed) levels[rank].time.push_back(run.cpuShare[rank]);
      }
    }
    return levels;
  }
  // Reports without runs: the summary's tallies, a report at each index.
  const std::size_t reports = set.summary.tallies[0].size();
  for (std::size_t at = 0; at < reports; ++at) {
    double entries = 0;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      if (at < set.summary.tallies[rank].size()) {
        entries += static_cast<double>(set.summary.tallies[rank][at]);
      }
    }
    if (entries <= 0) continue;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      const double tally = at < set.summary.tallies[rank].size()
                               ? set.summary.tallies[rank][at]
                               : 0;
      levels[rank].tally.push_back(100.0 * tally / entries);
      levels[rank].farOut.push_back(false);
    }
  }
  return levels;
}

// The model's share of each level in per cent, -1 where it gives none or
// does not apply (more than one processor).
Prediction ModelShares(const SummarySet& set) {
  Prediction shares = PredictedTallies(
      set.hasModel && set.processors <= 1 ? &set.model : nullptr);
  for (double& share : shares) {
    if (share >= 0) share = 100.0 * share / LOG_LIMIT;
  }
  return shares;
}

// The one share scale of every panel: 0 to a round number above the
// greatest share of any.
double ShareScale(const std::vector<SummarySet>& sets) {
  double greatest = 0;
  for (const SummarySet& set : sets) {
    for (const LevelShares& level : SharesOf(set)) {
      for (const double share : level.tally)
        greatest = std::max(greatest, share);
      for (const double share : level.time)
        greatest = std::max(greatest, share);
    }
    for (const double share : ModelShares(set)) {
      greatest = std::max(greatest, share);
    }
  }
  // Above the greatest, so that its dot stands clear of the top; but never
  // past the whole log.
  const double step = greatest > 20 ? 10 : 5;
  return std::min(100.0,
                  std::max(step, step * std::ceil(greatest / step + 1e-9)));
}

bool AnyTimed(const SummarySet& set) {
  for (const RunStrip& run : set.runs) {
    if (run.timed) return true;
  }
  return false;
}

bool DrawsPlacement(const SummarySet& set) {
  if (set.processors <= 1) return false;
  for (const RunStrip& run : set.runs) {
    if (!run.spells.empty()) return true;
  }
  return false;
}

// The processors a run's placements used, in order: a lane each. A spell
// without its processors named has its groups on lanes 0, 1, ...
std::vector<int> LanesOf(const RunStrip& run) {
  std::vector<int> lanes;
  for (const PlacementSpell& spell : run.spells) {
    for (std::size_t at = 0; at < spell.groups.size(); ++at) {
      const int cpu =
          at < spell.cpus.size() ? spell.cpus[at] : static_cast<int>(at);
      if (std::find(lanes.begin(), lanes.end(), cpu) == lanes.end()) {
        lanes.push_back(cpu);
      }
    }
  }
  std::sort(lanes.begin(), lanes.end());
  if (lanes.empty()) lanes.push_back(0);
  return lanes;
}

int LaneHeight(std::size_t lanes) { return lanes <= 3 ? 24 : 14; }

constexpr int kRunLine = 18;  // a run's line above its lanes
constexpr int kRunGap = 10;

int RunHeight(const RunStrip& run) {
  const std::size_t lanes = LanesOf(run).size();
  return kRunLine + static_cast<int>(lanes) * LaneHeight(lanes) + kRunGap;
}

int PlacementHeight(const SummarySet& set) {
  if (!DrawsPlacement(set)) return 0;
  int height = kPlacementHead;
  int shown = 0;
  for (const RunStrip& run : set.runs) {
    if (run.spells.empty() || shown++ == kMostRunsPlaced) continue;
    height += RunHeight(run);
  }
  return height + 20;
}

// Under the shares, run by run: a line of the commonest placement's split
// by count and its part, then a lane per processor, across it the part of
// the run each placement held, its levels in their colours.
void Placement(std::string& svg, const SummarySet& set, int y) {
  svg += Text(8, y + 16, "Placement: the levels each processor held",
              "font-size=\"13\" font-weight=\"bold\"");
  svg += Text(8, y + 34,
              "run by run, a lane per processor; across: the part of the run "
              "(grey: rarer)",
              "fill=\"#333\"");
  y += kPlacementHead;
  int shown = 0, sampled = 0;
  const double width = kPlacementRight - kPlacementLeft;
  for (const RunStrip& run : set.runs) {
    if (run.spells.empty()) continue;
    if (++sampled > kMostRunsPlaced) continue;
    ++shown;
    const std::vector<int> lanes = LanesOf(run);
    const int lane = LaneHeight(lanes.size());
    // Greatest first, as the lab's words give a split (5+2, not 2+5),
    // whichever processor held the more; the part is this placement's.
    std::vector<std::size_t> counts;
    for (const std::vector<int>& group : run.spells[0].groups) {
      counts.push_back(group.size());
    }
    std::sort(counts.begin(), counts.end(), std::greater<std::size_t>());
    std::string split;
    for (std::size_t count : counts) {
      split += (split.empty() ? "" : "+") + std::to_string(count);
    }
    char part[32];
    std::snprintf(part, sizeof part, ", %.0f %% of the run",
                  run.spells[0].part);
    svg += Text(8, y + 13,
                "run " + std::to_string(run.run) + ": commonest placement " +
                    split + part);
    const int top = y + kRunLine;
    for (std::size_t at = 0; at < lanes.size(); ++at) {
      svg += Text(kPlacementLeft - 6, top + at * lane + lane / 2.0 + 2,
                  "cpu " + std::to_string(lanes[at]),
                  "text-anchor=\"end\" fill=\"#333\"");
      svg += "<rect x=\"" + std::to_string(kPlacementLeft) + "\" y=\"" +
             std::to_string(top + static_cast<int>(at) * lane) + "\" width=\"" +
             SvgNumber(width) + "\" height=\"" + std::to_string(lane - 4) +
             "\" fill=\"#ddd\"/>\n";
    }
    double at = kPlacementLeft;
    for (const PlacementSpell& spell : run.spells) {
      const double wide = width * std::min(100.0, spell.part) / 100;
      for (std::size_t g = 0; g < spell.groups.size(); ++g) {
        const int cpu =
            g < spell.cpus.size() ? spell.cpus[g] : static_cast<int>(g);
        const std::size_t laneAt =
            std::find(lanes.begin(), lanes.end(), cpu) - lanes.begin();
        const std::vector<int>& group = spell.groups[g];
        // A white gap of 4 pixels between two processors' lanes.
        for (std::size_t place = 0; place < group.size(); ++place) {
          const double height = (lane - 4.0) / group.size();
          svg += "<rect class=\"placed\" x=\"" + SvgNumber(at) + "\" y=\"" +
                 SvgNumber(top + laneAt * lane + place * height) +
                 "\" width=\"" + SvgNumber(std::max(0.5, wide - 1)) +
                 "\" height=\"" + SvgNumber(height) + "\" fill=\"" +
                 LevelColour(group[place]) + "\"><title>" +
                 ShortLevelName(LevelOrder.workerOfRank[group[place]]) +
                 " on cpu " + std::to_string(cpu) + "</title></rect>";
        }
      }
      svg += "\n";
      at += wide;
    }
    y += RunHeight(run);
  }
  if (shown < sampled) {
    svg += Text(8, y + 12,
                "the first " + std::to_string(shown) + " of " +
                    std::to_string(sampled) + " runs sampled",
                "fill=\"#333\"");
  }
}

int PanelHeight(const SummarySet& set) {
  return kPanelPlotTop + kPanelPlotHeight + kPanelBelowPlot +
         PlacementHeight(set);
}

// Dots of one column, spread sideways where they would cover each other:
// the first free of `abreast` places, or none (left out: the median holds).
void Dots(std::string& svg, const std::vector<double>& ys,
          const std::vector<bool>& farOut, double x, const char* colour,
          bool diamonds, std::size_t abreast) {
  std::vector<std::size_t> order(ys.size());
  for (std::size_t at = 0; at < order.size(); ++at) order[at] = at;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return ys[a] < ys[b]; });
  static const double kPlaces[] = {0, 7, -7, 14, -14};
  std::vector<std::pair<double, double>> placed;  // y, x offset
  std::string rings;
  for (const std::size_t at : order) {
    const double y = ys[at];
    for (std::size_t place = 0; place < abreast; ++place) {
      const double offset = kPlaces[place];
      bool free = true;
      for (auto other = placed.rbegin();
           other != placed.rend() && y - other->first < 2 * kDot; ++other) {
        if (std::fabs(other->second - offset) < 2 * kDot) {
          free = false;
          break;
        }
      }
      if (!free) continue;
      placed.push_back({y, offset});
      svg += diamonds ? Diamond(x + offset, y, colour)
                      : Dot(x + offset, y, colour);
      if (!diamonds && at < farOut.size() && farOut[at])
        rings += Ring(x + offset, y);
      break;
    }
  }
  svg += "\n" + rings;
}

// A mark of the legend, of the class "key" besides its own, so that the
// figure's own marks are counted apart from it.
std::string LegendItem(double x, double y, std::string mark,
                       const std::string& words) {
  const std::string kind = "class=\"";
  const std::size_t at = mark.find(kind);
  if (at != std::string::npos) mark.insert(at + kind.size(), "key ");
  return mark + Text(x + 12, y + 4, words);
}

// The panel of one set at (left, top) of the figure.
void SetupPanel(std::string& svg, const SummarySet& set, double scale, int left,
                int top) {
  svg += "<g class=\"setup\" transform=\"translate(" + std::to_string(left) +
         "," + std::to_string(top) + ")\">\n";
  const std::string title =
      set.title.empty() ? "The levels' shares of the run log" : set.title;
  svg += Text(8, 18, XmlText(Fitted(title, kSetupSvgWidth - 16, 14)),
              "font-size=\"14\" font-weight=\"bold\"");
  const TallySummary& s = set.summary;
  svg += Text(8, 36,
              std::to_string(s.reports) + " reports; rose strictly in " +
                  std::to_string(s.risingStrictly) + " of " +
                  std::to_string(s.reports) + "; every level ran in " +
                  std::to_string(s.everyLevelRan),
              "fill=\"#333\"");
  const bool timed = AnyTimed(set);
  const Prediction model = ModelShares(set);
  bool anyModel = false;
  for (const double share : model) anyModel |= share >= 0;
  bool anyFar = false;
  for (const RunStrip& run : set.runs) anyFar |= run.outlier;
  // The legend: each mark as it is drawn, in a neutral colour.
  double x = 12;
  svg += LegendItem(x, 56, Dot(x, 56, "#555"), "a run's share of its log");
  x += 180;
  svg += LegendItem(x, 56, MedianBar(x, 56, 7), "median");
  x += 70;
  if (timed) {
    svg += LegendItem(x, 56, Diamond(x, 56, "#555"),
                      "its processor time, % of the workers'");
  }
  x = 12;
  if (anyModel) {
    svg += LegendItem(x, 74, ModelMark(x + 4, 74),
                      "the weights' share (one processor)");
    x += 250;
  }
  if (anyFar) {
    svg += LegendItem(x, 74, Ring(x, 74), "far outside its runs");
  }
  // The axis and its grid: per cent, 0 at the bottom.
  const double bottom = kPanelPlotTop + kPanelPlotHeight;
  auto Y = [&](double share) {
    return bottom - kPanelPlotHeight * share / scale;
  };
  const double step = scale > 20 ? 10 : 5;
  for (double at = 0; at <= scale + 1e-9; at += step) {
    svg += "<line x1=\"" + std::to_string(kPanelLeft) + "\" x2=\"" +
           std::to_string(kPanelRight) + "\" y1=\"" + SvgNumber(Y(at)) +
           "\" y2=\"" + SvgNumber(Y(at)) + "\" stroke=\"" +
           (at == 0 ? "#444" : "#ddd") + "\"/>\n";
    svg += Text(kPanelLeft - 6, Y(at) + 4,
                SvgNumber(at).substr(0, SvgNumber(at).size() - 2),
                "text-anchor=\"end\"");
  }
  svg += Text(8, kPanelPlotTop - 8, "% of the run", "fill=\"#333\"");
  const double column =
      (kPanelRight - kPanelLeft) / static_cast<double>(WORKER_COUNT);
  const std::array<LevelShares, WORKER_COUNT> shares = SharesOf(set);
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const double middle = kPanelLeft + column * (rank + 0.5);
    const double tallyX = timed ? middle - 11 : middle;
    const char* colour = LevelColour(rank);
    const LevelShares& level = shares[rank];
    std::vector<double> ys;
    for (const double share : level.tally) ys.push_back(Y(share));
    // Five abreast alone in the column, three beside processor time.
    Dots(svg, ys, level.farOut, tallyX, colour, false, timed ? 3 : 5);
    if (!level.tally.empty()) {
      svg += MedianBar(tallyX, Y(MedianOf(level.tally)), 10) + "\n";
    }
    if (timed && !level.time.empty()) {
      ys.clear();
      for (const double share : level.time) ys.push_back(Y(share));
      Dots(svg, ys, {}, middle + 13, colour, true, 3);
      svg += MedianBar(middle + 13, Y(MedianOf(level.time)), 8) + "\n";
    }
    if (model[rank] >= 0) {
      svg += ModelMark(tallyX - (timed ? 12 : 19), Y(model[rank])) + "\n";
    }
    // The level's name under its column, in two lines, by its swatch.
    svg += "<rect class=\"swatch\" x=\"" + SvgNumber(middle - 14) + "\" y=\"" +
           SvgNumber(bottom + 6) + "\" width=\"28\" height=\"8\" fill=\"" +
           colour + "\"/>\n";
    const std::string name = ShortLevelName(LevelOrder.workerOfRank[rank]);
    const std::size_t cut = name.find('_');
    svg += Text(middle, bottom + 28, name.substr(0, cut),
                "text-anchor=\"middle\"");
    if (cut != std::string::npos) {
      svg += Text(middle, bottom + 42, name.substr(cut + 1),
                  "text-anchor=\"middle\"");
    }
    if (!level.tally.empty()) {
      char median[16];
      std::snprintf(median, sizeof median, "%.1f", MedianOf(level.tally));
      svg += Text(middle, bottom + 60, median,
                  "text-anchor=\"middle\" font-weight=\"bold\"");
    }
  }
  svg += Text(4, bottom + 60, "median", "fill=\"#333\"");
  svg += Text(8, bottom + 80,
              "levels lowest first; one scale: rising order is a staircase",
              "fill=\"#333\"");
  if (DrawsPlacement(set)) {
    Placement(svg, set, static_cast<int>(bottom) + kPanelBelowPlot);
  }
  svg += "</g>\n";
}

}  // namespace

std::string RenderSummarySvg(const std::vector<SummarySet>& sets) {
  // The weights' model is of one processor; on more it predicts nothing.
  std::vector<Prediction> predictions;
  predictions.reserve(sets.size());
  for (const SummarySet& set : sets) {
    predictions.push_back(PredictedTallies(
        set.hasModel && set.processors <= 1 ? &set.model : nullptr));
  }
  const std::array<Scale, WORKER_COUNT> scales = ScalesOf(sets, predictions);
  const double share = ShareScale(sets);
  // The panels two abreast, each pair as tall as its taller.
  int height = 0;
  for (std::size_t at = 0; at < sets.size(); at += 2) {
    int tallest = PanelHeight(sets[at]);
    if (at + 1 < sets.size()) {
      tallest = std::max(tallest, PanelHeight(sets[at + 1]));
    }
    height += tallest + 16;
  }
  const int panels = height;
  height += kKeyHeight;
  for (const SummarySet& set : sets) height += RowHeight(set);
  std::string svg = SvgOpen(height);
  int top = 0;
  for (std::size_t at = 0; at < sets.size(); at += 2) {
    SetupPanel(svg, sets[at], share, 0, top);
    int tallest = PanelHeight(sets[at]);
    if (at + 1 < sets.size()) {
      SetupPanel(svg, sets[at + 1], share, kSetupSvgWidth + kPanelGap, top);
      tallest = std::max(tallest, PanelHeight(sets[at + 1]));
    }
    top += tallest + 16;
  }
  top = panels;
  svg += "<g transform=\"translate(0," + std::to_string(top) + ")\">\n";
  Key(svg);
  svg += "</g>\n";
  top += kKeyHeight;
  for (std::size_t at = 0; at < sets.size(); ++at) {
    const SummarySet& set = sets[at];
    svg += "<g>\n";
    int y = top;
    if (!set.title.empty()) {
      svg += "<text x=\"20\" y=\"" + std::to_string(y + 16) +
             "\" font-size=\"14\" font-weight=\"bold\">" +
             XmlText(Fitted(set.title, kSvgWidth - 40, 14)) + "</text>\n";
      y += kTitleHeight;
    }
    const TallySummary& s = set.summary;
    svg += "<text x=\"20\" y=\"" + std::to_string(y + 14) + "\">" +
           std::to_string(s.reports) + " reports; tallies rose strictly " +
           "with the level in " + std::to_string(s.risingStrictly) + " of " +
           std::to_string(s.reports) + "; every level ran in " +
           std::to_string(s.everyLevelRan) + "</text>\n";
    y += kCountsHeight;
    const Prediction& predicted = predictions[at];
    // TIME_CRITICAL at the top, as in the panels.
    for (int level = WORKER_COUNT - 1; level >= 0; --level) {
      Lane(svg, s.tallies[level], level, y, scales[level], predicted[level]);
      y += kLane;
    }
    svg += "<text x=\"" + std::to_string(kLeft + kPlotWidth / 2) + "\" y=\"" +
           std::to_string(y + 14) +
           "\" text-anchor=\"middle\" fill=\"#444\">entries in the run log "
           "(of " +
           std::to_string(LOG_LIMIT) +
           "), each level on its own "
           "scale</text>\n";
    svg += "</g>\n";
    top += RowHeight(set);
  }
  svg += "</svg>\n";
  return svg;
}

std::string RenderSetupSvg(const std::vector<SummarySet>& sets,
                           std::size_t at) {
  std::string svg = SvgOpen(PanelHeight(sets[at]), kSetupSvgWidth);
  SetupPanel(svg, sets[at], ShareScale(sets), 0, 0);
  return svg + "</svg>\n";
}
