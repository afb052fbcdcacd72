// SPDX-License-Identifier: MIT
// The figure of many runs: what it says, that it stays small however many
// runs it draws, and that no title can break its markup.
#include "plot/summary_svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "levels_oracle.h"
#include "plot/svg.h"
#include "report_of_tallies.h"

namespace {

SummarySet SetOf(const std::vector<std::array<std::int64_t, kLevels>>& runs,
                 const std::string& title = "") {
  SummarySet set;
  set.title = title;
  for (const auto& tallies : runs)
    AddToSummary(set.summary, TalliesOf(tallies));
  return set;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The height of each report's mark, in the order drawn.
std::vector<double> MarkHeights(const std::string& svg) {
  std::vector<double> heights;
  const std::string key = "width=\"1.5\" height=\"";
  for (std::size_t at = svg.find(key); at != std::string::npos;
       at = svg.find(key, at + 1)) {
    heights.push_back(std::stod(svg.substr(at + key.size())));
  }
  return heights;
}

TEST(SummarySvg, SaysHowManyRoseAndGivesEachLevelsMedianBesideTheModel) {
  SummarySet set =
      SetOf({{20, 2740, 4240, 6640, 10300, 16200, 25300},
             {30, 2750, 4250, 6650, 10310, 16210, 25310},
             {25, 2745, 4245, 6645, 10305, 16205, 20}});  // the last fell
  set.hasModel = true;
  for (int level = 0; level < kLevels; ++level) {
    set.model[level].hasShare = level != 4;  // one strict level
    set.model[level].share = 4.19;
  }
  const std::string svg = RenderSummarySvg({set});
  EXPECT_NE(svg.find("3 reports; tallies rose strictly with the level in 2 of "
                     "3; every level ran in 3"),
            std::string::npos);
  // 4.19% of 65535 is 2745.9: LOWEST's median 2745 lies 0.0% below it.
  EXPECT_NE(svg.find(">median 2745, model 2746 (\xe2\x88\x92"
                     "0.0%)<"),
            std::string::npos);
  EXPECT_NE(svg.find(">median 10305<"), std::string::npos);  // no share
  // IDLE's model is told, never a deviation: its SCHED_IDLE is no weight.
  EXPECT_NE(svg.find(">median 25, model 2746 (not its measure)<"),
            std::string::npos)
      << svg;
  // A prediction's mark for each level with a share, none for the other.
  EXPECT_EQ(Count(svg, "\" fill=\"black\"/>"), 6u);
  EXPECT_EQ(Count(svg, "<text"), Count(svg, "</text>"));

  set.hasModel = false;
  EXPECT_EQ(Count(RenderSummarySvg({set}), "\" fill=\"black\"/>"), 0u);
}

// Ten thousand runs make no more marks than there are pixel columns: runs
// on one column are one mark, as tall as their number is of the fullest.
TEST(SummarySvg, TenThousandRunsReadAsADensity) {
  std::mt19937 random(7);
  std::normal_distribution<double> around(1.0, 0.05);
  std::vector<std::array<std::int64_t, kLevels>> runs;
  for (int run = 0; run < 10000; ++run) {
    std::array<std::int64_t, kLevels> tallies;
    const double base[kLevels] = {100, 2700, 4200, 6600, 10300, 16200, 25300};
    for (int level = 0; level < kLevels; ++level) {
      tallies[level] = static_cast<std::int64_t>(base[level] * around(random));
    }
    runs.push_back(tallies);
  }
  runs.back()[kLevels - 1] = 60000;  // one far out
  const std::string svg = RenderSummarySvg({SetOf(runs)});
  const std::vector<double> heights = MarkHeights(svg);
  EXPECT_LE(heights.size(), 7u * 701u);
  EXPECT_LT(svg.size(), 1000u * 1000u);
  double tallest = 0, lowest = 100;
  for (double height : heights) {
    tallest = std::max(tallest, height);
    lowest = std::min(lowest, height);
  }
  EXPECT_EQ(tallest, 16.0);
  EXPECT_EQ(lowest, 2.0);  // the lone run still shows

  // Three runs alike are one mark; three apart, three marks of full height.
  const std::vector<double> few =
      MarkHeights(RenderSummarySvg({SetOf({{1, 2, 3, 4, 5, 6, 10000},
                                           {1, 2, 3, 4, 5, 6, 20000},
                                           {1, 2, 3, 4, 5, 6, 30000}})}));
  EXPECT_EQ(std::count(few.begin(), few.end(), 16.0), 6 + 3);
}

// A row per set, in their order, on one scale: the same ticks in each.
TEST(SummarySvg, DrawsARowPerSetWithTitlesEscaped) {
  const std::string svg = RenderSummarySvg(
      {SetOf({{1, 2, 3, 4, 5, 6, 7}}, "nice 0 <root> & \x1b[2J"),
       SetOf({{1, 2, 3, 4, 5, 6, 40000}, {1, 2, 3, 4, 5, 6, 7}}, "nice 10"),
       SetOf({})});
  const std::size_t first = svg.find(
      ">nice 0 &lt;root&gt; &amp; "
      "\xef\xbf\xbd[2J<");
  const std::size_t second = svg.find(">nice 10<");
  ASSERT_NE(first, std::string::npos) << svg;
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(svg.find('\x1b'), std::string::npos);
  EXPECT_EQ(Count(svg, "<g>"), 3u);
  // Each level's scale, its ends and middle, the same in every row.
  std::vector<std::string> scales;
  for (std::size_t row = svg.find("<g>\n"); row != std::string::npos;
       row = svg.find("<g>\n", row + 1)) {
    const std::string text = svg.substr(row, svg.find("<g>\n", row + 1) - row);
    std::string labels;
    const std::string key = "font-size=\"9\"";
    for (std::size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + 1)) {
      const std::size_t from = text.find('>', at) + 1;
      labels += text.substr(from, text.find('<', from) - from) + " ";
    }
    scales.push_back(labels);
  }
  ASSERT_EQ(scales.size(), 3u);
  EXPECT_EQ(Count(scales[0], " "), 3u * kLevels);
  EXPECT_EQ(scales[1], scales[0]);
  EXPECT_EQ(scales[2], scales[0]);
  // TIME_CRITICAL's from 7 to 40000, with a margin of a twentieth.
  EXPECT_EQ(scales[0].substr(0, scales[0].find(' ', 9)), "0 21000 42000");
  EXPECT_NE(svg.find(">0 reports; tallies rose strictly with the level in 0 "
                     "of 0; every level ran in 0<"),
            std::string::npos);
}

// What one lane draws, read back in entries on its own scale.
struct LaneDrawn {
  double low = 0, high = 0;  // its scale's ends, as its labels give them
  double least = 0, greatest = 0, lowerQuartile = 0, upperQuartile = 0,
         median = 0, predicted = -1;
  double leftmost = 1e9, rightmost = -1e9;  // of all it draws, in pixels
};

double Number(const std::string& line, const std::string& attribute) {
  const std::string key = " " + attribute + "=\"";
  const std::size_t at = line.find(key);
  return at == std::string::npos ? 0 : std::stod(line.substr(at + key.size()));
}

bool Has(const std::string& line, const std::string& what) {
  return line.find(what) != std::string::npos;
}

// The lanes of a figure of one set, TIME_CRITICAL first, as drawn.
std::vector<LaneDrawn> LanesOf(const std::string& svg) {
  std::vector<LaneDrawn> lanes;
  std::vector<double> ticks;
  std::istringstream in(svg);
  auto entries = [&lanes](double x) {
    const LaneDrawn& lane = lanes.back();
    return lane.low + (x - 150) / 700 * (lane.high - lane.low);
  };
  auto span = [&lanes](double from, double to) {
    lanes.back().leftmost = std::min(lanes.back().leftmost, from);
    lanes.back().rightmost = std::max(lanes.back().rightmost, to);
  };
  for (std::string line; std::getline(in, line);) {
    if (Has(line, "font-size=\"9\"")) {
      ticks.push_back(std::stod(line.substr(line.find('>') + 1)));
      if (ticks.size() == 3) {
        lanes.emplace_back();
        lanes.back().low = ticks[0];
        lanes.back().high = ticks[2];
        ticks.clear();
      }
    } else if (lanes.empty()) {
      continue;
    } else if (Has(line, "stroke=\"#888\"")) {
      span(Number(line, "x1"), Number(line, "x2"));
      lanes.back().least = entries(Number(line, "x1"));
      lanes.back().greatest = entries(Number(line, "x2"));
    } else if (Has(line, "stroke=\"#222\"")) {
      const double x = Number(line, "x");
      span(x, x + Number(line, "width"));
      lanes.back().lowerQuartile = entries(x);
      lanes.back().upperQuartile = entries(x + Number(line, "width"));
    } else if (Has(line, "stroke-width=\"2\"")) {
      span(Number(line, "x1"), Number(line, "x1"));
      lanes.back().median = entries(Number(line, "x1"));
    } else if (Has(line, "<polygon ")) {
      // The mark's tip is its last point.
      const std::size_t from = line.rfind(' ', line.find("\" fill")) + 1;
      const double tip = std::stod(line.substr(from));
      span(tip - 4, tip + 4);
      lanes.back().predicted = entries(tip);
    } else if (Has(line, "width=\"1.5\"")) {
      for (std::size_t at = line.find("<rect x=\""); at != std::string::npos;
           at = line.find("<rect x=\"", at + 1)) {
        const double x = std::stod(line.substr(at + 9));
        span(x, x + 1.5);
      }
    }
  }
  return lanes;
}

struct LaneCase {
  const char* name;
  std::vector<std::int64_t> tallies;  // of every level
  double share;                       // per cent; below 0 for no model
};

void PrintTo(const LaneCase& c, std::ostream* os) { *os << c.name; }

class Lanes : public ::testing::TestWithParam<LaneCase> {};

// Each lane shows its reports' spread and the model's prediction where they
// are, on a scale that holds them all and wastes little of the lane.
TEST_P(Lanes, ShowTheSpreadAndThePredictionOnAScaleThatFitsThem) {
  const LaneCase& c = GetParam();
  SummarySet set;
  for (std::int64_t tally : c.tallies) {
    std::array<std::int64_t, kLevels> tallies;
    tallies.fill(tally);
    AddToSummary(set.summary, TalliesOf(tallies));
  }
  set.hasModel = c.share >= 0;
  for (LevelModel& level : set.model) {
    level.hasShare = set.hasModel;
    level.share = c.share;
  }
  std::vector<std::int64_t> sorted = c.tallies;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t last = sorted.size() - 1;
  const double predicted = set.hasModel ? c.share / 100 * 65535 : -1;
  double least = sorted.front(), greatest = sorted.back();
  if (set.hasModel) {
    least = std::min(least, predicted);
    greatest = std::max(greatest, predicted);
  }

  const std::vector<LaneDrawn> lanes = LanesOf(RenderSummarySvg({set}));
  ASSERT_EQ(lanes.size(), static_cast<std::size_t>(kLevels));
  // A tenth of a pixel, and the labels' rounding, in entries.
  const double near = (greatest - least) / 700 * 0.3 + 1;
  for (const LaneDrawn& lane : lanes) {
    EXPECT_NEAR(lane.least, sorted.front(), near);
    EXPECT_NEAR(lane.greatest, sorted.back(), near);
    EXPECT_NEAR(lane.lowerQuartile, sorted[last / 4], near);
    EXPECT_NEAR(lane.upperQuartile, sorted[last * 3 / 4], near);
    EXPECT_NEAR(lane.median, sorted[last / 2], near);
    EXPECT_NEAR(lane.predicted, predicted, near);
    // Everything drawn within the plot; what it draws fills most of it.
    EXPECT_GE(lane.leftmost, 150 - 4);
    EXPECT_LE(lane.rightmost, 850 + 4);
    EXPECT_LE(lane.low, least);
    EXPECT_GE(lane.high, greatest);
    EXPECT_GE(greatest - least, 0.8 * (lane.high - lane.low))
        << "a scale of " << lane.low << " to " << lane.high;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Spreads, Lanes,
    ::testing::Values(
        LaneCase{"WithoutAModel", {1000, 1500, 2000, 2500, 3000}, -1},
        LaneCase{"FarFromZero", {20000, 21000, 22000, 23000, 24000}, -1},
        LaneCase{"QuartilesApartFromTheEnds", {1000, 2900, 2950, 3000, 3050, 3100, 3150, 3200, 9000}, -1},
        LaneCase{"PredictionAmongTheTallies", {1000, 1500, 2000, 2500, 3000}, 3.0},
        LaneCase{"PredictionFarAbove", {1000, 1500, 2000, 2500, 3000}, 10.0},
        LaneCase{"PredictionFarBelow", {20000, 21000, 22000, 23000, 24000}, 1.0}),
    CaseName());
// clang-format on

}  // namespace

namespace {

// The parts of a figure: each set-up's panel (<g class="setup" ...>, up to
// its "</g>") and each row of the spreads (<g>, up to the next), in their
// order.
std::vector<std::string> Groups(const std::string& svg,
                                const std::string& opening,
                                const std::string& end) {
  std::vector<std::string> groups;
  for (std::size_t at = svg.find(opening); at != std::string::npos;
       at = svg.find(opening, at + 1)) {
    groups.push_back(svg.substr(at, svg.find(end, at + 1) - at));
  }
  return groups;
}

// A set of two processors with a model and runs beside the same set on one:
// the weights' marks only for the one processor; the placement of each
// sampled run with a cell per level per placement, one outlier ringed, and
// the shares of every panel on one scale.
TEST(SummarySvg, PlacementAndNoOneProcessorModelOnMore) {
  const std::vector<std::array<std::int64_t, kLevels>> tallies = {
      {20, 2740, 4240, 6640, 10300, 16200, 25355},
      {30, 2750, 4250, 6650, 10310, 16210, 25335}};
  std::vector<SummarySet> sets;
  for (const int processors : {1, 2}) {
    SummarySet set = SetOf(tallies, "p" + std::to_string(processors));
    set.hasModel = true;
    for (int level = 0; level < kLevels; ++level) {
      set.model[level].hasShare = true;
      set.model[level].share = 100.0 / kLevels;
    }
    set.processors = processors;
    sets.push_back(set);
  }
  RunStrip placed;
  placed.run = 1;
  placed.share = {0.1, 4, 6, 10, 16, 25, 38.9};
  placed.timed = true;
  placed.cpuShare = {0.3, 4, 6, 10, 16, 25, 38.7};
  placed.placement = {{1, 3}, {0, 2, 4, 5, 6}};
  placed.spells = {{{{1, 3}, {0, 2, 4, 5, 6}}, {0, 1}, 80},
                   {{{0, 1, 2, 3}, {4, 5, 6}}, {0, 1}, 20}};
  RunStrip unsampled = placed;
  unsampled.run = 2;
  unsampled.placement.clear();
  unsampled.spells.clear();
  unsampled.timed = false;
  unsampled.outlier = true;
  unsampled.farOut[3] = true;
  RunStrip third = placed;
  third.run = 3;
  sets[1].runs = {placed, unsampled, third};

  const std::string svg = RenderSummarySvg(sets);
  const std::vector<std::string> panels =
      Groups(svg, "<g class=\"setup\"", "</g>");
  const std::vector<std::string> rows = Groups(svg, "<g>\n", "<g>\n");
  ASSERT_EQ(panels.size(), 2u);
  ASSERT_EQ(rows.size(), 2u);
  // The prediction's triangle and note in the one-processor row alone, and
  // its mark in that panel alone.
  EXPECT_EQ(Count(rows[0], "<polygon"), static_cast<std::size_t>(kLevels));
  EXPECT_EQ(Count(rows[1], "<polygon"), 0u);
  EXPECT_EQ(Count(rows[1], ", model "), 0u);
  EXPECT_NE(rows[0].find(", model "), std::string::npos);
  EXPECT_EQ(Count(panels[0], "class=\"model\""),
            static_cast<std::size_t>(kLevels));
  EXPECT_EQ(Count(panels[1], "class=\"model\""), 0u);
  // Seven levels placed in each placement of the two sampled runs, and the
  // commonest placement's split by count, greatest first as the lab's
  // words give it, with its part.
  EXPECT_EQ(Count(panels[1], "class=\"placed\""), 2u * 2u * kLevels);
  EXPECT_EQ(Count(panels[0], "class=\"placed\""), 0u);
  EXPECT_EQ(Count(panels[1], ": commonest placement 5+2, 80 % of the run<"),
            2u);
  EXPECT_EQ(Count(panels[1], "2+5"), 0u);
  EXPECT_EQ(Count(panels[1], ">cpu 0<"), 2u);
  EXPECT_EQ(Count(panels[1], ">cpu 1<"), 2u);
  // Each cell names its level and processor: NORMAL on the first in both
  // placements of both runs, LOWEST there too, TIME_CRITICAL on the second.
  EXPECT_EQ(Count(panels[1], "<title>NORMAL on cpu 0</title>"), 4u);
  EXPECT_EQ(Count(panels[1], "<title>LOWEST on cpu 0</title>"), 4u);
  EXPECT_EQ(Count(panels[1], "<title>TIME_CRITICAL on cpu 1</title>"), 4u);
  EXPECT_EQ(Count(panels[1], "<title>IDLE on cpu 1</title>"), 2u);
  EXPECT_EQ(panels[1].find(">run 2<"), std::string::npos);  // not sampled
  EXPECT_EQ(Count(svg, "class=\"outlier\""), 1u);
  // A dot per level per run; processor time where measured, two runs.
  EXPECT_EQ(Count(panels[1], "class=\"run\""), 3u * kLevels);
  EXPECT_EQ(Count(panels[1], "class=\"time\""), 2u * kLevels);
  // One scale in both panels, 0 to 40 %: the greatest share, 38.9, lies
  // 194.5 of the plot's 200 pixels above its foot at 308.
  for (const std::string& panel : panels) {
    EXPECT_NE(panel.find(">40</text>"), std::string::npos);
    EXPECT_EQ(panel.find(">50</text>"), std::string::npos);
  }
  EXPECT_NE(panels[1].find("cy=\"113.5\""), std::string::npos);
  EXPECT_NE(panels[0].find(">38.7</text>"), std::string::npos);  // median
}

}  // namespace

namespace {

// The numbers of an SVG points="x,y x,y ..." list, y of each.
std::vector<double> PointsY(const std::string& line) {
  const std::string key = "points=\"";
  std::vector<double> ys;
  std::istringstream in(line.substr(
      line.find(key) + key.size(), line.find('"', line.find(key) + key.size()) -
                                       line.find(key) - key.size()));
  for (std::string point; in >> point;) {
    ys.push_back(std::stod(point.substr(point.find(',') + 1)));
  }
  return ys;
}

// The model's mark lies in its own level's lane, above that lane's box,
// nearer that lane's median bar than any other lane's: in a figure of two
// rows, so that the lanes above the first of the second row are another
// set's.
TEST(SummarySvg, EachModelMarkLiesInItsOwnLane) {
  std::vector<SummarySet> sets;
  for (const char* title : {"first", "second"}) {
    SummarySet set = SetOf({{20, 2740, 4240, 6640, 10300, 16200, 25300},
                            {30, 2750, 4250, 6650, 10310, 16210, 25310}},
                           title);
    set.hasModel = true;
    for (int level = 0; level < kLevels; ++level) {
      set.model[level].hasShare = true;
      set.model[level].share = 100.0 / kLevels;
    }
    sets.push_back(set);
  }
  const std::string svg = RenderSummarySvg(sets);
  // Each lane's middle, from its median bar; each mark after the bar of
  // its lane.
  std::vector<double> middles;
  std::vector<std::pair<std::size_t, std::vector<double>>> marks;
  std::istringstream in(svg);
  for (std::string line; std::getline(in, line);) {
    if (Has(line, "stroke-width=\"2\"")) {
      middles.push_back((Number(line, "y1") + Number(line, "y2")) / 2);
    } else if (Has(line, "<polygon ")) {
      ASSERT_FALSE(middles.empty()) << "a mark before any lane";
      marks.push_back({middles.size() - 1, PointsY(line)});
    }
  }
  ASSERT_EQ(middles.size(), 2u * kLevels);
  ASSERT_EQ(marks.size(), 2u * kLevels);
  for (const auto& [lane, ys] : marks) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    ASSERT_EQ(ys.size(), 3u);
    for (const double y : ys) {
      // Above its own median bar's middle, and nearer it than any other.
      EXPECT_LT(y, middles[lane]);
      for (std::size_t other = 0; other < middles.size(); ++other) {
        if (other == lane) continue;
        EXPECT_LT(std::fabs(y - middles[lane]), std::fabs(y - middles[other]))
            << "y " << y << " is nearer lane " << other;
      }
    }
  }
}

}  // namespace

namespace {

// A dot drawn for a run: where, in which colour.
struct DotDrawn {
  double x = 0, y = 0;
  std::string colour;
};

std::string Attribute(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return tag.substr(from, tag.find('"', from) - from);
}

std::vector<DotDrawn> DotsOf(const std::string& svg) {
  std::vector<DotDrawn> dots;
  const std::string key = "<circle class=\"run\"";
  for (std::size_t at = svg.find(key); at != std::string::npos;
       at = svg.find(key, at + 1)) {
    const std::string tag = svg.substr(at, svg.find("/>", at) - at);
    dots.push_back({std::stod(Attribute(tag, "cx")),
                    std::stod(Attribute(tag, "cy")), Attribute(tag, "fill")});
  }
  return dots;
}

// The texts drawn, in order.
std::vector<std::string> TextsOf(const std::string& svg) {
  std::vector<std::string> texts;
  for (std::size_t at = svg.find("<text"); at != std::string::npos;
       at = svg.find("<text", at + 1)) {
    const std::size_t from = svg.find('>', at) + 1;
    texts.push_back(svg.substr(from, svg.find("</text>", from) - from));
  }
  return texts;
}

// Reports alone, as trace-plot draws them: each report's shares of its own
// log, all levels on one scale from 0 to 40 % (the greatest, 37 %, rounded
// up to ten), a dot each, the median's value under its level.
TEST(SetupPanel, DrawsEachReportsSharesOnOneScaleWithTheMedians) {
  // Shares 1, 4, 7, 10, 16, 25 and 37 per cent of logs of 1000 and 2000;
  // the third report's top two levels swapped.
  const SummarySet set = SetOf({{10, 40, 70, 100, 160, 250, 370},
                                {20, 80, 140, 200, 320, 500, 740},
                                {10, 40, 70, 100, 160, 370, 250}});
  const std::string svg = RenderSetupSvg({set}, 0);
  ASSERT_EQ(svg.find("viewBox=\"0 0 560 "), svg.find("viewBox"));
  EXPECT_EQ(Count(svg, "<g class=\"setup\""), 1u);
  const std::vector<DotDrawn> dots = DotsOf(svg);
  ASSERT_EQ(dots.size(), 3u * kLevels);
  // The plot's foot at 308, 200 pixels for 40 %: 5 a per cent.
  const double shares[kLevels] = {1, 4, 7, 10, 16, 25, 37};
  for (int rank = 0; rank < kLevels; ++rank) {
    std::vector<double> ys, xs;
    for (const DotDrawn& dot : dots) {
      if (dot.colour == LevelColour(rank)) {
        ys.push_back(dot.y);
        xs.push_back(dot.x);
      }
    }
    ASSERT_EQ(ys.size(), 3u) << rank;
    std::sort(ys.begin(), ys.end());
    if (rank < 5) {
      // Three alike, side by side rather than on one another.
      for (const double y : ys) EXPECT_NEAR(y, 308 - 5 * shares[rank], 0.05);
      std::sort(xs.begin(), xs.end());
      EXPECT_GE(xs[1] - xs[0], 7);
      EXPECT_GE(xs[2] - xs[1], 7);
    }
  }
  // HIGHEST at 25 % twice and 37 % once; TIME_CRITICAL the other way.
  for (const auto& [rank, high, low] :
       std::vector<std::tuple<int, int, int>>{{5, 1, 2}, {6, 2, 1}}) {
    int atHigh = 0, atLow = 0;
    for (const DotDrawn& dot : dots) {
      if (dot.colour != LevelColour(rank)) continue;
      atHigh += std::fabs(dot.y - (308 - 5 * 37)) < 0.05;
      atLow += std::fabs(dot.y - (308 - 5 * 25)) < 0.05;
    }
    EXPECT_EQ(atHigh, high) << rank;
    EXPECT_EQ(atLow, low) << rank;
  }
  // The medians under the levels, in their order, after the row's name.
  const std::vector<std::string> texts = TextsOf(svg);
  const auto median = std::find(texts.begin(), texts.end(), "median");
  ASSERT_NE(median, texts.end());
  std::vector<std::string> medians;
  for (const std::string& text : texts) {
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) &&
        text.find('.') != std::string::npos) {
      medians.push_back(text);
    }
  }
  EXPECT_EQ(medians, (std::vector<std::string>{"1.0", "4.0", "7.0", "10.0",
                                               "16.0", "25.0", "37.0"}));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "40"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "50"), texts.end());
}

// Every panel on the scale of all: a set whose shares reach 52 % lifts the
// other's scale to 60 % too, in its figure alone as in the whole.
TEST(SetupPanel, EveryPanelOnTheScaleOfAll) {
  const std::vector<SummarySet> sets = {
      SetOf({{10, 40, 70, 100, 160, 250, 370}}, "low"),
      SetOf({{10, 20, 30, 40, 50, 330, 520}}, "high")};
  for (const std::string& svg :
       {RenderSetupSvg(sets, 0), RenderSetupSvg(sets, 1)}) {
    const std::vector<std::string> texts = TextsOf(svg);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "60"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "70"), texts.end());
  }
  EXPECT_NE(RenderSetupSvg(sets, 1).find(">high<"), std::string::npos);
  EXPECT_EQ(RenderSetupSvg(sets, 1).find(">low<"), std::string::npos);
}

// Fifty runs alike are five dots abreast at most: the rest would cover
// them, and the median bar still stands for all.
TEST(SetupPanel, RunsOnOneSpotAreFiveDotsAtMost) {
  const SummarySet set = SetOf(std::vector<std::array<std::int64_t, kLevels>>(
      50, {10, 40, 70, 100, 160, 250, 370}));
  EXPECT_EQ(DotsOf(RenderSetupSvg({set}, 0)).size(), 5u * kLevels);
  // A median a level; the legend's is of the class "key median".
  EXPECT_EQ(Count(RenderSetupSvg({set}, 0), "class=\"median\""),
            static_cast<std::size_t>(kLevels));
  EXPECT_EQ(Count(RenderSetupSvg({set}, 0), "class=\"key median\""), 1u);
}

// A title longer than a panel's line is cut at a whole character with an
// ellipsis, escaped; the spreads' row, twice as wide, holds more of it; a
// short one is whole. (That the cut title fits, the browser measures: the
// lab's page test draws titles of the widest letters.)
TEST(SetupPanel, CutsALongTitleAtAWholeCharacter) {
  const std::string e = "\xc3\xa9";  // é, two bytes
  std::string title = "<&> ";
  for (int at = 0; at < 200; ++at) title += e;
  const std::string svg =
      RenderSummarySvg({SetOf({{1, 2, 3, 4, 5, 6, 7}}, title)});
  std::vector<std::size_t> kept;  // the é kept before each ellipsis
  for (const std::string& text : TextsOf(svg)) {
    if (text.compare(0, 16, "&lt;&amp;&gt; " + e) != 0) continue;
    const std::string ellipsis = "\xe2\x80\xa6";
    ASSERT_GE(text.size(), 14 + ellipsis.size());
    ASSERT_EQ(text.substr(text.size() - ellipsis.size()), ellipsis) << text;
    const std::string middle =
        text.substr(14, text.size() - 14 - ellipsis.size());
    ASSERT_EQ(middle.size() % 2, 0u) << "a character cut in two";
    for (std::size_t at = 0; at < middle.size(); at += 2) {
      ASSERT_EQ(middle.substr(at, 2), e);
    }
    kept.push_back(middle.size() / 2);
  }
  ASSERT_EQ(kept.size(), 2u);  // the panel's, then the spreads'
  EXPECT_GT(kept[0], 20u);
  EXPECT_GT(kept[1], 2 * kept[0]);
  EXPECT_LT(kept[1], 200u);
  const std::string whole =
      RenderSetupSvg({SetOf({{1, 2, 3, 4, 5, 6, 7}}, "p1-nice0 <b>")}, 0);
  EXPECT_NE(whole.find(">p1-nice0 &lt;b&gt;<"), std::string::npos);
}

// The note beside each lane: with the weights' model of a root lab at nice
// 0, no deviation reaches a hundred per cent, IDLE's (218 entries where its
// weight gives 20) told as no measure of it.
TEST(SummarySvg, NoNoteIsADeviationOfHundredsOfPerCent) {
  SummarySet set = SetOf({{218, 2772, 4289, 6650, 10315, 16206, 25140},
                          {233, 2750, 4300, 6600, 10300, 16200, 25200}});
  set.hasModel = true;
  const double shares[kLevels] = {0.03, 4.19, 6.49, 10.14, 15.71, 24.77, 38.67};
  for (int rank = 0; rank < kLevels; ++rank) {
    set.model[rank].hasShare = true;
    set.model[rank].share = shares[rank];
  }
  const std::string svg = RenderSummarySvg({set});
  std::size_t notes = 0;
  for (const std::string& text : TextsOf(svg)) {
    if (text.compare(0, 7, "median ") != 0) continue;
    ++notes;
    const std::size_t open = text.find(" (");
    ASSERT_NE(open, std::string::npos) << text;
    if (text.compare(0, 11, "median 218,") == 0) {
      EXPECT_EQ(text, "median 218, model 20 (not its measure)");
      continue;
    }
    // "(+0.9%)" or "(−0.2%)": the sign, then the per cent.
    const std::string sign =
        text.substr(open + 2, text[open + 2] == '+' ? 1 : 3);
    const double percent = std::stod(text.substr(open + 2 + sign.size()));
    EXPECT_LT(percent, 100) << text;
  }
  EXPECT_EQ(notes, static_cast<std::size_t>(kLevels));
}

}  // namespace
