// SPDX-License-Identifier: MIT
#include "plot/svg.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "experiment/experiment.h"
#include "plot/figures.h"

namespace {

constexpr const char* kLevelColour[WORKER_COUNT] = {
    "#9e9e9e", "#4575b4", "#74add1", "#66bd63",
    "#fdae61", "#f46d43", "#a50026"};

}  // namespace

const char* LevelColour(int level) { return kLevelColour[level]; }

namespace {

constexpr int kWidth = 1180;
constexpr int kLeft = 150;
constexpr int kPlotWidth = 700;
// Right edges of the turns columns beside the bars.
constexpr int kTurnColumns[3] = {1015, 1090, 1160};
constexpr int kPanelHeight = 340;
constexpr int kLegendHeight = 40;
constexpr int kBarHeight = 16;
constexpr int kBandsTop = 160;
constexpr int kBandsHeight = 140;
constexpr int kSamples = 350;
constexpr int kWindow = 2048;  // entries in the sliding window
constexpr double kLogPositions = LOG_LIMIT;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

void Bars(std::ostringstream& svg, const Report& report, int top,
          std::int64_t scale) {
  std::int64_t total = 0;
  for (std::int64_t count : report.tallies) total += count;
  const ReportFigures figures = FiguresOf(report);
  const char* const headings[3] = {"turns", "mean turn", "longest"};
  for (int c = 0; c < 3; ++c) {
    svg << "<text x=\"" << kTurnColumns[c] << "\" y=\"" << top - 4
        << "\" text-anchor=\"end\" fill=\"#444\">" << headings[c]
        << "</text>\n";
  }
  for (int level = 0; level < WORKER_COUNT; ++level) {
    const LevelFigures& f = figures[level];
    const std::string columns[3] = {std::to_string(f.turns),
                                    Ratio(f.entries, f.turns),
                                    std::to_string(f.longestTurn)};
    const int row = top + (WORKER_COUNT - 1 - level) * (kBarHeight + 2) + 12;
    for (int c = 0; c < 3; ++c) {
      svg << "<text x=\"" << kTurnColumns[c] << "\" y=\"" << row
          << "\" text-anchor=\"end\">" << columns[c] << "</text>\n";
    }
    const std::int64_t count = report.tallies[LevelOrder.workerOfRank[level]];
    const int y = top + (WORKER_COUNT - 1 - level) * (kBarHeight + 2);
    const double width =
        scale > 0 ? kPlotWidth * static_cast<double>(count) / scale : 0;
    const double percent = total > 0 ? 100.0 * count / total : 0;
    svg << "<text x=\"" << kLeft - 8 << "\" y=\"" << y + 12
        << "\" text-anchor=\"end\">"
        << ShortLevelName(LevelOrder.workerOfRank[level]) << "</text>\n"
        << "<rect x=\"" << kLeft << "\" y=\"" << y << "\" width=\""
        << Number(width) << "\" height=\"" << kBarHeight << "\" fill=\""
        << kLevelColour[level] << "\"/>\n"
        << "<text x=\"" << Number(kLeft + width + 6) << "\" y=\"" << y + 12
        << "\">" << count << " (" << Number(percent) << "%)</text>\n";
  }
}

// Share of each level in a window around evenly spaced log positions,
// stacked IDLE first, as one polygon per level.
void Bands(std::ostringstream& svg, const Report& report, int top) {
  const int bottom = top + kBandsHeight;
  svg << "<rect x=\"" << kLeft << "\" y=\"" << top << "\" width=\""
      << kPlotWidth << "\" height=\"" << kBandsHeight
      << "\" fill=\"none\" stroke=\"#444\"/>\n";
  const std::size_t n = report.entries.size();
  if (n == 0) {
    svg << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\""
        << top + kBandsHeight / 2 << "\" text-anchor=\"middle\">"
        << "empty run log</text>\n";
    return;
  }
  // Prefix counts per level make every window a subtraction.
  std::vector<std::array<std::int32_t, WORKER_COUNT>> prefix(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    prefix[i + 1] = prefix[i];
    ++prefix[i + 1][LevelOrder.rankOfWorker[report.entries[i]]];
  }
  const std::size_t window = std::min<std::size_t>(kWindow, n);
  std::vector<std::array<double, WORKER_COUNT + 1>> stack(kSamples + 1);
  std::vector<double> xs(kSamples + 1);
  for (int s = 0; s <= kSamples; ++s) {
    const double position = (n - 1) * static_cast<double>(s) / kSamples;
    std::size_t from = static_cast<std::size_t>(position) >= window / 2
                           ? static_cast<std::size_t>(position) - window / 2
                           : 0;
    from = std::min(from, n - window);
    const std::size_t to = from + window;
    xs[s] = kLeft + kPlotWidth * position / kLogPositions;
    stack[s][0] = 0;
    for (int level = 0; level < WORKER_COUNT; ++level) {
      const double share =
          static_cast<double>(prefix[to][level] - prefix[from][level]) / window;
      stack[s][level + 1] = stack[s][level] + share;
    }
  }
  for (int level = 0; level < WORKER_COUNT; ++level) {
    svg << "<polygon fill=\"" << kLevelColour[level] << "\" points=\"";
    for (int s = 0; s <= kSamples; ++s) {
      svg << Number(xs[s]) << ","
          << Number(bottom - kBandsHeight * stack[s][level + 1]) << " ";
    }
    for (int s = kSamples; s >= 0; --s) {
      svg << Number(xs[s]) << ","
          << Number(bottom - kBandsHeight * stack[s][level]) << " ";
    }
    svg << "\"/>\n";
  }
  svg << "<text x=\"" << kLeft - 8 << "\" y=\"" << top + 10
      << "\" text-anchor=\"end\">100%</text>\n"
      << "<text x=\"" << kLeft - 8 << "\" y=\"" << bottom
      << "\" text-anchor=\"end\">0%</text>\n";
}

void Axis(std::ostringstream& svg, int top) {
  for (int mark = 0; mark <= LOG_LIMIT; mark += 16384) {
    const int position = std::min(mark, LOG_LIMIT - 1);
    const double x = kLeft + kPlotWidth * position / kLogPositions;
    svg << "<text x=\"" << Number(x) << "\" y=\"" << top + 14
        << "\" text-anchor=\"middle\">" << position << "</text>\n";
  }
  svg << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << top + 30
      << "\" text-anchor=\"middle\">run log position (share of each level "
         "in a window of "
      << kWindow << " entries)</text>\n";
}

}  // namespace

namespace {

// The replacement character, for what is no character XML allows.
const char kReplacement[] = "\xef\xbf\xbd";

// The code point of the well-formed UTF-8 sequence at text[i], with its
// length in used, or -1: overlong forms, surrogates and values past U+10FFFF
// are not well-formed.
long DecodeUtf8(const std::string& text, std::size_t i, int& used) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  used = 1;
  if (lead < 0x80) return lead;
  int length;
  long point;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    point = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    point = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    point = lead & 0x07;
  } else {
    return -1;
  }
  if (i + length > text.size()) return -1;
  for (int k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xc0) != 0x80) return -1;
    point = point << 6 | (next & 0x3f);
  }
  const long least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < least[length] || point > 0x10ffff ||
      (point >= 0xd800 && point <= 0xdfff)) {
    return -1;
  }
  used = length;
  return point;
}

// XML's characters, less the controls, which have no place in a title.
bool IsShownCharacter(long point) {
  return (point >= 0x20 && point < 0x7f) ||
         (point >= 0xa0 && point <= 0xd7ff) ||
         (point >= 0xe000 && point <= 0xfffd) ||
         (point >= 0x10000 && point <= 0x10ffff);
}

}  // namespace

std::string XmlText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    int used;
    const long point = DecodeUtf8(text, i, used);
    switch (point) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (point >= 0 && IsShownCharacter(point)) {
          out.append(text, i, used);
        } else {
          out += kReplacement;
        }
    }
    i += used;
  }
  return out;
}

std::string RenderSvg(const std::vector<NamedReport>& reports) {
  std::int64_t scale = 1;
  for (const NamedReport& named : reports) {
    for (std::int64_t count : named.report.tallies) {
      scale = std::max(scale, count);
    }
  }
  const int height =
      kLegendHeight + kPanelHeight * static_cast<int>(reports.size());
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth
      << "\" height=\"" << height << "\" viewBox=\"0 0 " << kWidth << " "
      << height << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

  // One legend for all panels: the colours are the same everywhere.
  for (int level = 0; level < WORKER_COUNT; ++level) {
    const int x = 20 + level * 160;
    svg << "<rect x=\"" << x << "\" y=\"14\" width=\"14\" height=\"14\" "
        << "fill=\"" << kLevelColour[level] << "\"/>\n"
        << "<text x=\"" << x + 18 << "\" y=\"26\">"
        << ShortLevelName(LevelOrder.workerOfRank[level]) << "</text>\n";
  }

  for (std::size_t p = 0; p < reports.size(); ++p) {
    const NamedReport& named = reports[p];
    const int top = kLegendHeight + static_cast<int>(p) * kPanelHeight;
    const std::string className =
        named.report.className.empty() ? "no class" : named.report.className;
    svg << "<g>\n<text x=\"20\" y=\"" << top + 18
        << "\" font-size=\"15\" font-weight=\"bold\">" << XmlText(named.name)
        << " — " << className << " — " << named.report.entries.size()
        << " entries</text>\n";
    Bars(svg, named.report, top + 28, scale);
    Bands(svg, named.report, top + kBandsTop);
    Axis(svg, top + kBandsTop + kBandsHeight);
    svg << "</g>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}
