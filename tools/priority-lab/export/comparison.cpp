// SPDX-License-Identifier: MIT
#include "export/comparison.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "export/cells.h"
#include "plot/svg.h"
#include "results/columns.h"
#include "results/words.h"
#include "text/escape.h"
#include "text/fields.h"

namespace {

// The widest line of the text's own words.
constexpr std::size_t kTextWidth = 92;

std::string Percent(double share) { return Format("%.1f%%", share * 100); }

// The level an interval holds its value with, "about" where that level is
// the normal approximation's rather than the exact distribution's.
std::string LevelText(const Interval& interval) {
  return (interval.approximate ? "about " : "") + Percent(interval.coverage);
}

// A p as the text shows it: four places, or two figures below 0.0001.
std::string PText(double p) {
  return p < 0.0001 ? Format("%.1e", p) : Format("%.4f", p);
}

// A whole number with its sign, a half with one place (a shift of an even
// count of differences); never "-0".
std::string Signed(double value) {
  value += 0.0;
  if (value == 0) return "+0";
  return std::floor(value) == value ? Format("%+.0f", value)
                                    : Format("%+.1f", value);
}

// Per cent points of a share, rounded outwards where an end of an interval
// so that the printed interval holds the computed one.
std::string Points(double share, int outwards) {
  double points = share * 100;
  if (outwards < 0) points = std::floor(points + 1e-9);
  if (outwards > 0) points = std::ceil(points - 1e-9);
  return Signed(std::round(points));
}

std::string SetupsTitle(const SetupPair& pair) {
  return pair.a->name + (pair.a->name == pair.b->name
                             ? std::string()
                             : " (A) against " + pair.b->name + " (B)");
}

// "rose strictly" of a pair: the counts and the difference in points with
// its interval, then p, Holm's p and the word.
std::array<std::string, 2> RoseLines(const SetupPair& pair) {
  const RoseComparison& rose = pair.rose;
  std::string line = "rose strictly: A " + Count(pair.a->rose) + "/" +
                     Count(pair.a->read) + ", B " + Count(pair.b->rose) + "/" +
                     Count(pair.b->read);
  if (!rose.any) return {line + ", not compared: one of them read no runs", ""};
  return {line + ", difference " + Points(rose.b - rose.a, 0) +
              " points (95 % interval " + Points(rose.difference.low, -1) +
              " to " + Points(rose.difference.high, 1) + ")",
          "p = " + PText(rose.p) + ", Holm " + PText(rose.adjusted) + ": " +
              VerdictWord(rose.verdict)};
}

// Both as one line.
std::string RoseLine(const SetupPair& pair) {
  const std::array<std::string, 2> lines = RoseLines(pair);
  return lines[0] + (lines[1].empty() ? "" : ", " + lines[1]);
}

// The figures of a level compared, as the text and the figure show them.
std::string MedianPercent(const LevelComparison& level) {
  return level.hasPercent ? Format("%+.1f%%", level.percent) : kNone;
}

std::string IntervalText(const Interval& interval) {
  return Signed(interval.low) + " to " + Signed(interval.high);
}

std::string RankP(const RankTest& test) {
  return PText(test.p) + (test.exact ? "" : "*");
}

// A table of text: its columns' headers above, a group's name over the
// columns it spans, each column as wide as its widest cell.
struct TextColumn {
  std::string group, header;
  bool right;
};

std::string TextTable(const std::vector<TextColumn>& columns,
                      const std::vector<std::vector<std::string>>& rows,
                      const std::string& indent) {
  std::vector<std::size_t> width(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    width[c] = columns[c].header.size();
    // A row of fewer cells has its last one run on unmeasured.
    for (const auto& row : rows) {
      if (row.size() == columns.size()) {
        width[c] = std::max(width[c], row[c].size());
      }
    }
  }
  // A group wider than its columns widens its first left-aligned one, or
  // its first.
  for (std::size_t from = 0; from < columns.size();) {
    std::size_t to = from + 1;
    while (to < columns.size() && columns[to].group == columns[from].group) {
      ++to;
    }
    std::size_t span = 0, wider = from;
    for (std::size_t c = from; c < to; ++c) {
      span += width[c] + (c > from ? 2 : 0);
      if (!columns[c].right && columns[wider].right) wider = c;
    }
    if (columns[from].group.size() > span) {
      width[wider] += columns[from].group.size() - span;
    }
    from = to;
  }
  std::string groups = indent, header = indent;
  for (std::size_t from = 0; from < columns.size();) {
    std::size_t to = from + 1;
    while (to < columns.size() && columns[to].group == columns[from].group) {
      ++to;
    }
    std::size_t span = 0;
    for (std::size_t c = from; c < to; ++c) span += width[c] + 2;
    groups += Padded(columns[from].group, span, false);
    from = to;
  }
  for (std::size_t c = 0; c < columns.size(); ++c) {
    header += Padded(columns[c].header, width[c], columns[c].right) + "  ";
  }
  const auto trimmed = [](std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
  };
  std::string text = trimmed(groups) + trimmed(header);
  for (const auto& row : rows) {
    std::string line = indent;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const bool last = c + 1 == row.size() && row.size() < columns.size();
      line += last ? row[c] : Padded(row[c], width[c], columns[c].right) + "  ";
    }
    text += trimmed(line);
  }
  return text;
}

std::string LevelsTable(const SetupPair& pair) {
  const std::vector<TextColumn> columns = {
      {"", "level", false},
      {"median", "A", true},
      {"median", "B", true},
      {"difference", "B - A", true},
      {"difference", "in %", true},
      {"Hodges-Lehmann shift", "B - A", true},
      {"Hodges-Lehmann shift", "its interval", false},
      {"p", "M-W", true},
      {"p", "Holm", true},
      {"", "verdict", false}};
  std::vector<std::vector<std::string>> rows;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const LevelComparison& level = pair.levels[rank];
    if (!level.any) {
      rows.push_back({RankName(rank), "no runs read in one of them"});
      continue;
    }
    rows.push_back({RankName(rank), Count(level.medianA), Count(level.medianB),
                    Signed(static_cast<double>(level.difference)),
                    MedianPercent(level), Signed(level.shift.estimate),
                    IntervalText(level.shift.interval),
                    // a space where no mark is, the digits aligned
                    RankP(level.test) + (level.test.exact ? " " : ""),
                    PText(level.adjusted), VerdictWord(level.verdict)});
  }
  return TextTable(columns, rows, "  ");
}

// The shift's interval level, the same for every level of a pair: their
// runs are the same runs.
std::string ShiftLevelLine(const SetupPair& pair) {
  const LevelComparison& level = pair.levels[0];
  if (!level.any) return "";
  const Interval& interval = level.shift.interval;
  return "  the shift's interval holds the true shift with " +
         LevelText(interval) +
         (interval.approximate ? " (normal approximation)" : " (exact)") + "\n";
}

std::string TooFewText(const std::vector<SetupPair>& pairs) {
  const TooFewRuns few = RunsTooFew(pairs);
  if (few.least == 0) return "";
  const TestFamilies families = FamiliesOf(pairs);
  std::string text =
      "too few runs to find any level changed: Mann-Whitney's p is never "
      "below " +
      PText(few.least) + " here,\nand Holm's method across " +
      Count(families.levels) + " level tests needs one below " +
      PText(kChangeLevel / families.levels);
  if (few.runsNeeded < kMostRunsSuggested) {
    text += ";\nlabs of " + Count(few.runsNeeded) + " runs or more can (-n " +
            Count(few.runsNeeded) + ")";
  }
  return text + "\n";
}

// Words in lines of at most width characters.
std::string Wrapped(const std::string& words, std::size_t width) {
  std::string text, line;
  for (const std::string& word : SplitFields(words, ' ')) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      text += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return text + line + "\n";
}

std::string Legend(const std::vector<SetupPair>& pairs) {
  const TestFamilies families = FamiliesOf(pairs);
  return "\n" +
         Wrapped(
             "median: of the runs read in each lab; difference: of the "
             "medians, B - A, also in per cent of A's median.",
             kTextWidth) +
         Wrapped(
             "Hodges-Lehmann shift: the median of the differences of a "
             "run of B and a run of A, with its distribution-free "
             "interval between order statistics of those differences, "
             "the level's own: an interval without 0 where Holm finds no "
             "change is one of many tests, not a change found.",
             kTextWidth) +
         Wrapped(
             "M-W: the two-sided p of the Mann-Whitney U test, exact "
             "without ties wherever its table is no dearer than 49 "
             "against 49, else the normal approximation with tie and "
             "continuity correction (marked *).",
             kTextWidth) +
         Wrapped("Holm: that p adjusted by Holm's method across all " +
                     Count(families.levels) +
                     " level tests of this comparison; the verdict is B "
                     "higher or B lower where it is below " +
                     Format("%.2f", kChangeLevel) + ", else no change.",
                 kTextWidth) +
         Wrapped(
             "rose strictly: the difference of the shares of runs that "
             "rose, in percentage points, with Newcombe's hybrid score "
             "interval; p of Fisher's exact test, two-sided; Holm across "
             "the pairs' rose strictly tests (" +
                 Count(families.rose) + "), apart from the levels.",
             kTextWidth);
}

}  // namespace

std::string CompareText(const LabRuns& a, const LabRuns& b,
                        const std::vector<SetupPair>& pairs,
                        bool eachWithEach) {
  std::string text =
      "A: " + EscapeText(a.dir) + "\nB: " + EscapeText(b.dir) + "\n";
  if (eachWithEach) {
    text += "no set-up in both by name: each of A's against each of B's\n";
  }
  text += TooFewText(pairs);
  for (const SetupPair& pair : pairs) {
    text += "\n" + SetupsTitle(pair) + "\n";
    const std::array<std::string, 2> rose = RoseLines(pair);
    text += "  " + rose[0] + "\n";
    if (!rose[1].empty()) text += "                 " + rose[1] + "\n";
    text += "  runs read/failed  A " + Count(pair.a->read) + "/" +
            Count(pair.a->failed) + ", B " + Count(pair.b->read) + "/" +
            Count(pair.b->failed) + "\n";
    text += LevelsTable(pair);
    text += ShiftLevelLine(pair);
  }
  return text + Legend(pairs);
}

namespace {

// The columns of --compare --tsv: a row per pair's "rose strictly" and per
// level of each pair, named in the order written.
struct ComparisonColumns {
  TableColumns table;
  int setupA = 0, setupB = 0, measure = 0, unit = 0, runsA = 0, runsB = 0,
      a = 0, b = 0, difference = 0, differencePercent = 0, estimate = 0,
      low = 0, high = 0, coverage = 0, interval = 0, test = 0, p = 0,
      adjusted = 0, tests = 0, verdict = 0;
};

const ComparisonColumns& Columns() {
  static const ComparisonColumns columns = [] {
    ComparisonColumns c;
    c.setupA = c.table.Add("setup_a");
    c.setupB = c.table.Add("setup_b");
    c.measure = c.table.Add("measure");
    c.unit = c.table.Add("unit");
    c.runsA = c.table.Add("runs_a");
    c.runsB = c.table.Add("runs_b");
    c.a = c.table.Add("a");
    c.b = c.table.Add("b");
    c.difference = c.table.Add("difference");
    c.differencePercent = c.table.Add("difference_percent");
    c.estimate = c.table.Add("estimate");
    c.low = c.table.Add("low");
    c.high = c.table.Add("high");
    c.coverage = c.table.Add("coverage_percent");
    c.interval = c.table.Add("interval");
    c.test = c.table.Add("test");
    c.p = c.table.Add("p");
    c.adjusted = c.table.Add("p_holm");
    c.tests = c.table.Add("holm_tests");
    c.verdict = c.table.Add("verdict");
    return c;
  }();
  return columns;
}

std::string Number(double value) { return Format("%.6g", value + 0.0); }

TableRow PairRow(const SetupPair& pair, const char* measure, const char* unit) {
  const ComparisonColumns& c = Columns();
  TableRow row(c.table);
  row.Set(c.setupA, EscapeText(pair.a->name));
  row.Set(c.setupB, EscapeText(pair.b->name));
  row.Set(c.measure, measure);
  row.Set(c.unit, unit);
  row.Set(c.runsA, Count(pair.a->read));
  row.Set(c.runsB, Count(pair.b->read));
  return row;
}

std::string RoseTsvRow(const SetupPair& pair, int tests) {
  const ComparisonColumns& c = Columns();
  TableRow row = PairRow(pair, "rose_strictly", "percent_of_runs");
  const RoseComparison& rose = pair.rose;
  if (rose.any) {
    row.Set(c.a, Number(rose.a * 100));
    row.Set(c.b, Number(rose.b * 100));
    row.Set(c.difference, Number((rose.b - rose.a) * 100));
    row.Set(c.estimate, Number((rose.b - rose.a) * 100));
    row.Set(c.low, Number(rose.difference.low * 100));
    row.Set(c.high, Number(rose.difference.high * 100));
    row.Set(c.coverage, Number(rose.difference.coverage * 100));
    row.Set(c.interval, "newcombe_hybrid_score");
    row.Set(c.test, "fisher_exact");
    row.Set(c.p, Number(rose.p));
    row.Set(c.adjusted, Number(rose.adjusted));
    row.Set(c.tests, std::to_string(tests));
  }
  row.Set(c.verdict, VerdictWord(rose.verdict));
  return row.Text();
}

std::string LevelTsvRow(const SetupPair& pair, int rank, int tests) {
  const ComparisonColumns& c = Columns();
  TableRow row = PairRow(pair, RankName(rank), "entries");
  const LevelComparison& level = pair.levels[rank];
  if (level.any) {
    const Interval& interval = level.shift.interval;
    row.Set(c.a, Count(level.medianA));
    row.Set(c.b, Count(level.medianB));
    row.Set(c.difference, Count(level.difference));
    if (level.hasPercent) row.Set(c.differencePercent, Number(level.percent));
    row.Set(c.estimate, Number(level.shift.estimate));
    row.Set(c.low, Number(interval.low));
    row.Set(c.high, Number(interval.high));
    row.Set(c.coverage, Number(interval.coverage * 100));
    row.Set(c.interval, interval.approximate ? "hodges_lehmann_normal"
                                             : "hodges_lehmann_exact");
    row.Set(c.test,
            level.test.exact ? "mann_whitney_exact" : "mann_whitney_normal");
    row.Set(c.p, Number(level.test.p));
    row.Set(c.adjusted, Number(level.adjusted));
    row.Set(c.tests, std::to_string(tests));
  }
  row.Set(c.verdict, VerdictWord(level.verdict));
  return row.Text();
}

}  // namespace

std::string CompareTsv(const std::vector<SetupPair>& pairs) {
  const TestFamilies families = FamiliesOf(pairs);
  std::string text = Columns().table.Header();
  for (const SetupPair& pair : pairs) {
    text += RoseTsvRow(pair, families.rose);
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      text += LevelTsvRow(pair, rank, families.levels);
    }
  }
  return text;
}

namespace {

// The figure's layout. Text is measured generously, each character at the
// width of the widest of its kind in sans-serif as chromium draws it here
// (DejaVu Sans: @ 1.0 em, W 0.99, m 0.97, % 0.95, M 0.86, w 0.82, other
// capitals to 0.79, the rest to 0.64; an emoji 1.04), so that nothing runs
// past the right edge.
double CharWidth(unsigned char byte) {
  if (byte >= 0xc0) return 1.25;  // the lead byte of a character
  if (byte >= 0x80) return 0;     // the rest of it
  if (byte == 'W' || byte == 'M' || byte == 'm' || byte == 'w' || byte == '@' ||
      byte == '%') {
    return 1.0;
  }
  if (byte >= 'A' && byte <= 'Z') return 0.8;
  return 0.66;
}

constexpr int kFont = 12, kSmall = 11, kTitleFont = 16, kPairFont = 13;
constexpr int kLabelLeft = 10, kPlotLeft = 140, kPlotWidth = 420;
constexpr int kNotesLeft = kPlotLeft + kPlotWidth + 40;
constexpr int kLegendTop = 30, kLegendLine = 18;
constexpr int kPairTitle = 24, kRoseLine = 20, kLane = 46;
constexpr int kLeastWidth = 1000;
constexpr char kFigureTitle[] =
    "Two labs compared: each level's entries per run, A against B";
// Each lane's scale reaches at least this far either side of the median of
// both labs' runs, in per cent of it: runs of one set-up spread a few per
// cent, and a smaller scale would make a shift of a tenth of one look like
// two labs wholly apart.
constexpr double kLeastReach = 5;

// Bold draws each character at most 1.12 times as wide (W 1.10 em, d 0.72).
constexpr double kBold = 1.12;

// The width of text as drawn: measured as written into the picture, where
// a byte that starts no character has become U+FFFD (markup's escapes
// count more than they draw).
int TextWidth(const std::string& text, int font, bool bold = false) {
  double ems = 0;
  for (const char byte : XmlText(text)) {
    ems += CharWidth(static_cast<unsigned char>(byte));
  }
  return static_cast<int>(std::ceil(ems * font * (bold ? kBold : 1)));
}

std::string Text(int x, int y, const std::string& text, int font,
                 const std::string& extra = "") {
  return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
         "\"" +
         (font == kFont ? "" : " font-size=\"" + std::to_string(font) + "\"") +
         extra + ">" + XmlText(text) + "</text>\n";
}

// The lines that explain the figure, under its title.
std::vector<std::string> LegendLines() {
  return {
      "Each lane is a level: A's runs hollow above its line, B's filled "
      "below, each lab's median a black bar.",
      "Unit: entries in the run log per run. Each lane's scale is marked in "
      "per cent from the median of both",
      "labs' runs and reaches at least \xc2\xb1"
      "5 % either side, so that runs "
      "a few per cent apart do not look wholly apart.",
      "Beside each lane: the medians and their difference B - A, the "
      "verdict (Holm-adjusted p below 0.05),",
      "and the Hodges-Lehmann shift of B from A with its interval, "
      "Mann-Whitney's p and the Holm-adjusted p."};
}

// A lane's scale: the median of both labs' runs and how far either side
// it reaches.
struct Scale {
  double centre = 0, reach = 1;
};

Scale ScaleOf(const SetupPair& pair, int rank) {
  std::vector<double> both;
  for (const auto* tallies : {&pair.a->tallies[rank], &pair.b->tallies[rank]}) {
    both.insert(both.end(), tallies->begin(), tallies->end());
  }
  Scale scale;
  if (both.empty()) return scale;
  scale.centre = Median(both);
  double farthest = 0;
  for (double value : both) {
    farthest = std::max(farthest, std::fabs(value - scale.centre));
  }
  // The farthest run a little inside the lane's end, its mark whole.
  scale.reach = std::max(
      {std::fabs(scale.centre) * kLeastReach / 100, farthest * 1.08, 1.0});
  return scale;
}

// A level found changed stands out, its first line bold.
bool Changed(const LevelComparison& level) {
  return level.verdict == Verdict::kBHigher ||
         level.verdict == Verdict::kBLower;
}

bool RoseChanged(const SetupPair& pair) {
  return pair.rose.verdict == Verdict::kBHigher ||
         pair.rose.verdict == Verdict::kBLower;
}

// The two lines beside a level's lane.
std::array<std::string, 2> LaneNotes(const LevelComparison& level) {
  if (!level.any) return {"no runs read in one of them", ""};
  const Interval& interval = level.shift.interval;
  return {"median A " + Count(level.medianA) + ", B " + Count(level.medianB) +
              ": B - A " + Signed(static_cast<double>(level.difference)) +
              " (" + MedianPercent(level) + "), " + VerdictWord(level.verdict),
          "Hodges-Lehmann shift " + Signed(level.shift.estimate) + " [" +
              Signed(interval.low) + ", " + Signed(interval.high) + "] " +
              LevelText(interval) + ", p " + RankP(level.test) + ", Holm " +
              PText(level.adjusted)};
}

std::string ReachText(double percent) {
  return Format(percent >= 9.95 ? "%.0f %%" : "%.1f %%", percent);
}

// A level's lane at y: both labs' runs on one scale around their pooled
// median, A's above the line and B's below, each median a bar, the scale's
// ends and middle marked beneath, and the figures beside.
std::string SvgLane(const SetupPair& pair, int rank, int y) {
  const char* colour = LevelColour(rank);
  std::string svg = Text(kLabelLeft, y + 4, RankName(rank), kFont);
  const LevelComparison& level = pair.levels[rank];
  const Scale scale = ScaleOf(pair, rank);
  const auto x = [&](double value) {
    return SvgNumber(kPlotLeft + kPlotWidth *
                                     (value - scale.centre + scale.reach) /
                                     (2 * scale.reach));
  };
  svg += "<line x1=\"" + std::to_string(kPlotLeft) + "\" x2=\"" +
         std::to_string(kPlotLeft + kPlotWidth) + "\" y1=\"" +
         std::to_string(y) + "\" y2=\"" + std::to_string(y) +
         "\" stroke=\"#ddd\"/>\n";
  // The scale: its ends and its middle, in per cent from the pooled median.
  const double reach =
      scale.centre != 0 ? 100 * scale.reach / std::fabs(scale.centre) : 0;
  const int below = y + 20;
  for (const auto& [at, label] :
       {std::pair<int, std::string>{kPlotLeft, "-" + ReachText(reach)},
        std::pair<int, std::string>{kPlotLeft + kPlotWidth / 2,
                                    Count(std::llround(scale.centre))},
        std::pair<int, std::string>{kPlotLeft + kPlotWidth,
                                    "+" + ReachText(reach)}}) {
    svg += "<line x1=\"" + std::to_string(at) + "\" x2=\"" +
           std::to_string(at) + "\" y1=\"" + std::to_string(y - 12) +
           "\" y2=\"" + std::to_string(y + 12) + "\" stroke=\"#eee\"/>\n";
    svg += Text(at, below, label, 10, " text-anchor=\"middle\" fill=\"#555\"");
  }
  for (std::int64_t tally : pair.a->tallies[rank]) {
    svg += "<circle cx=\"" + x(static_cast<double>(tally)) + "\" cy=\"" +
           std::to_string(y - 6) + "\" r=\"3.5\" fill=\"white\" stroke=\"" +
           colour + "\" stroke-width=\"1.5\"/>\n";
  }
  for (std::int64_t tally : pair.b->tallies[rank]) {
    svg += "<circle cx=\"" + x(static_cast<double>(tally)) + "\" cy=\"" +
           std::to_string(y + 6) + "\" r=\"3.5\" fill=\"" + colour + "\"/>\n";
  }
  const std::array<std::string, 2> notes = LaneNotes(level);
  svg += Text(kNotesLeft, y - 2, notes[0], kSmall,
              Changed(level) ? " font-weight=\"bold\"" : "");
  if (!notes[1].empty()) svg += Text(kNotesLeft, y + 13, notes[1], kSmall);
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
  return svg;
}

int PairHeight() { return kPairTitle + kRoseLine + kLane * WORKER_COUNT + 14; }

int LegendHeight() {
  return kLegendTop +
         kLegendLine * (2 + static_cast<int>(LegendLines().size())) + 10;
}

// How wide the figure must be for its longest text.
int FigureWidth(const LabRuns& a, const LabRuns& b,
                const std::vector<SetupPair>& pairs) {
  int width = kLeastWidth;
  const auto fit = [&](int left, const std::string& text, int font,
                       bool bold = false) {
    width = std::max(width, left + TextWidth(text, font, bold) + 20);
  };
  fit(kLabelLeft, kFigureTitle, kTitleFont, true);
  fit(34, "A: " + a.dir, kFont);
  fit(34, "B: " + b.dir, kFont);
  for (const std::string& line : LegendLines()) fit(kLabelLeft, line, kFont);
  for (const SetupPair& pair : pairs) {
    fit(kLabelLeft, SetupsTitle(pair), kPairFont, true);
    fit(kLabelLeft + 10, RoseLine(pair), kFont, RoseChanged(pair));
    for (const LevelComparison& level : pair.levels) {
      const std::array<std::string, 2> notes = LaneNotes(level);
      fit(kNotesLeft, notes[0], kSmall, Changed(level));
      fit(kNotesLeft, notes[1], kSmall);
    }
  }
  return width;
}

}  // namespace

std::string CompareSvg(const LabRuns& a, const LabRuns& b,
                       const std::vector<SetupPair>& pairs) {
  const int width = FigureWidth(a, b, pairs);
  const int height =
      LegendHeight() + PairHeight() * static_cast<int>(pairs.size());
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(width) + "\" height=\"" + std::to_string(height) +
      "\" viewBox=\"0 0 " + std::to_string(width) + " " +
      std::to_string(height) +
      "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg +=
      Text(kLabelLeft, 22, kFigureTitle, kTitleFont, " font-weight=\"bold\"");
  int y = kLegendTop + 14;
  svg += "<circle cx=\"20\" cy=\"" + std::to_string(y - 4) +
         "\" r=\"4\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.5\"/>\n";
  svg += Text(34, y, "A: " + a.dir, kFont);
  y += kLegendLine;
  svg += "<circle cx=\"20\" cy=\"" + std::to_string(y - 4) +
         "\" r=\"4\" fill=\"#333\"/>\n";
  svg += Text(34, y, "B: " + b.dir, kFont);
  for (const std::string& line : LegendLines()) {
    y += kLegendLine;
    svg += Text(kLabelLeft, y, line, kFont, " fill=\"#333\"");
  }
  int top = LegendHeight();
  for (const SetupPair& pair : pairs) {
    svg += Text(kLabelLeft, top + 18, SetupsTitle(pair), kPairFont,
                " font-weight=\"bold\"");
    svg += Text(kLabelLeft + 10, top + kPairTitle + 14, RoseLine(pair), kFont,
                RoseChanged(pair) ? " font-weight=\"bold\"" : "");
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      svg += SvgLane(pair, rank,
                     top + kPairTitle + kRoseLine + kLane * rank + kLane / 2);
    }
    top += PairHeight();
  }
  return svg + "</svg>\n";
}
