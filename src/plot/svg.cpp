// SPDX-License-Identifier: MIT
#include "plot/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "experiment/experiment.h"
#include "plot/figures.h"
#include "text/escape.h"

namespace {

constexpr const char* kLevelColour[WORKER_COUNT] = {
    "#9e9e9e", "#4575b4", "#74add1", "#66bd63",
    "#fdae61", "#f46d43", "#a50026"};

}  // namespace

const char* LevelColour(int level) { return kLevelColour[level]; }

namespace {

constexpr int kLeft = kSvgPlotLeft;
constexpr int kPlotWidth = kSvgPlotWidth;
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

// "%.1f" of value, without printf: a picture holds millions of them.
void AppendNumber(std::string& out, double value) {
  // Ties to even, as printf rounds the exact halves a picture meets.
  long long tenths = std::llrint(value * 10);
  if (tenths < 0) {
    out += '-';
    tenths = -tenths;
  }
  char text[24];
  char* end = text + sizeof text;
  char* at = end;
  *--at = static_cast<char>('0' + tenths % 10);
  *--at = '.';
  long long whole = tenths / 10;
  do {
    *--at = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  out.append(at, end);
}

}  // namespace

std::string SvgNumber(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

namespace {

std::string Int(std::int64_t value) { return std::to_string(value); }

void Bars(std::string& svg, const Panel& panel, int top, std::int64_t scale) {
  std::int64_t total = 0;
  for (std::int64_t count : panel.tallies) total += count;
  const char* const headings[3] = {"turns", "mean turn", "longest"};
  for (int c = 0; c < 3; ++c) {
    svg += "<text x=\"" + Int(kTurnColumns[c]) + "\" y=\"" + Int(top - 4) +
           "\" text-anchor=\"end\" fill=\"#444\">" + headings[c] + "</text>\n";
  }
  for (int level = 0; level < WORKER_COUNT; ++level) {
    const std::int64_t count = panel.tallies[level];
    const std::string columns[3] = {Int(panel.turns[level]),
                                    Ratio(count, panel.turns[level]),
                                    Int(panel.longestTurn[level])};
    const int row = top + (WORKER_COUNT - 1 - level) * (kBarHeight + 2) + 12;
    for (int c = 0; c < 3; ++c) {
      svg += "<text x=\"" + Int(kTurnColumns[c]) + "\" y=\"" + Int(row) +
             "\" text-anchor=\"end\">" + columns[c] + "</text>\n";
    }
    const int y = top + (WORKER_COUNT - 1 - level) * (kBarHeight + 2);
    const double width =
        scale > 0 ? kPlotWidth * static_cast<double>(count) / scale : 0;
    const double percent = total > 0 ? 100.0 * count / total : 0;
    svg += "<text x=\"" + Int(kLeft - 8) + "\" y=\"" + Int(y + 12) +
           "\" text-anchor=\"end\">" +
           ShortLevelName(LevelOrder.workerOfRank[level]) + "</text>\n" +
           "<rect x=\"" + Int(kLeft) + "\" y=\"" + Int(y) + "\" width=\"" +
           SvgNumber(width) + "\" height=\"" + Int(kBarHeight) + "\" fill=\"" +
           kLevelColour[level] + "\"/>\n" + "<text x=\"" +
           SvgNumber(kLeft + width + 6) + "\" y=\"" + Int(y + 12) + "\">" +
           Int(count) + " (" + SvgNumber(percent) + "%)</text>\n";
  }
}

// The window's share of each level around evenly spaced log positions,
// stacked IDLE first, as one polygon per level.
void Bands(std::string& svg, const Panel& panel, int top) {
  const int bottom = top + kBandsHeight;
  svg += "<rect x=\"" + Int(kLeft) + "\" y=\"" + Int(top) + "\" width=\"" +
         Int(kPlotWidth) + "\" height=\"" + Int(kBandsHeight) +
         "\" fill=\"none\" stroke=\"#444\"/>\n";
  const std::size_t n = panel.entries;
  if (n == 0) {
    svg += "<text x=\"" + Int(kLeft + kPlotWidth / 2) + "\" y=\"" +
           Int(top + kBandsHeight / 2) + "\" text-anchor=\"middle\">" +
           "empty run log</text>\n";
    return;
  }
  const double window = panel.window;
  // The stack's edges from the kept counts, summed as shares in level order.
  std::vector<std::array<double, WORKER_COUNT + 1>> stack(kSamples + 1);
  for (int s = 0; s <= kSamples; ++s) {
    stack[s][0] = 0;
    int counted = 0;
    for (int level = 0; level < WORKER_COUNT; ++level) {
      const int count = level < WORKER_COUNT - 1
                            ? panel.bands[s * (WORKER_COUNT - 1) + level]
                            : panel.window - counted;
      counted += count;
      stack[s][level + 1] = stack[s][level] + count / window;
    }
  }
  std::string xs[kSamples + 1];
  for (int s = 0; s <= kSamples; ++s) {
    const double position = (n - 1) * static_cast<double>(s) / kSamples;
    xs[s] = SvgNumber(kLeft + kPlotWidth * position / kLogPositions) + ",";
  }
  for (int level = 0; level < WORKER_COUNT; ++level) {
    svg += "<polygon fill=\"";
    svg += kLevelColour[level];
    svg += "\" points=\"";
    for (int s = 0; s <= kSamples; ++s) {
      svg += xs[s];
      AppendNumber(svg, bottom - kBandsHeight * stack[s][level + 1]);
      svg += ' ';
    }
    for (int s = kSamples; s >= 0; --s) {
      svg += xs[s];
      AppendNumber(svg, bottom - kBandsHeight * stack[s][level]);
      svg += ' ';
    }
    svg += "\"/>\n";
  }
  svg += "<text x=\"" + Int(kLeft - 8) + "\" y=\"" + Int(top + 10) +
         "\" text-anchor=\"end\">100%</text>\n" + "<text x=\"" +
         Int(kLeft - 8) + "\" y=\"" + Int(bottom) +
         "\" text-anchor=\"end\">0%</text>\n";
}

void Axis(std::string& svg, int top) {
  for (int mark = 0; mark <= LOG_LIMIT; mark += 16384) {
    const int position = std::min(mark, LOG_LIMIT - 1);
    const double x = kLeft + kPlotWidth * position / kLogPositions;
    svg += "<text x=\"" + SvgNumber(x) + "\" y=\"" + Int(top + 14) +
           "\" text-anchor=\"middle\">" + Int(position) + "</text>\n";
  }
  svg += "<text x=\"" + Int(kLeft + kPlotWidth / 2) + "\" y=\"" +
         Int(top + 30) +
         "\" text-anchor=\"middle\">run log position (share of each level "
         "in a window of " +
         Int(kWindow) + " entries)</text>\n";
}

}  // namespace

namespace {

// The replacement character, for what is no character XML allows.
const char kReplacement[] = "\xef\xbf\xbd";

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

Panel PanelOf(const std::string& name, const Report& report) {
  Panel panel;
  panel.name = name;
  panel.className = report.className;
  panel.entries = report.entries.size();
  const ReportFigures figures = FiguresOf(report);
  for (int level = 0; level < WORKER_COUNT; ++level) {
    panel.tallies[level] = report.tallies[LevelOrder.workerOfRank[level]];
    panel.turns[level] = figures[level].turns;
    panel.longestTurn[level] = figures[level].longestTurn;
  }
  const std::size_t n = panel.entries;
  if (n == 0) return panel;
  const std::size_t window = std::min<std::size_t>(kWindow, n);
  panel.window = static_cast<std::uint16_t>(window);
  panel.bands.reserve((kSamples + 1) * (WORKER_COUNT - 1));
  // The windows only move on: each entry comes into the counts once and
  // leaves them once.
  std::array<int, WORKER_COUNT> counts{};
  std::size_t in = 0;
  std::size_t out = 0;
  for (int s = 0; s <= kSamples; ++s) {
    const double position = (n - 1) * static_cast<double>(s) / kSamples;
    std::size_t from = static_cast<std::size_t>(position) >= window / 2
                           ? static_cast<std::size_t>(position) - window / 2
                           : 0;
    from = std::min(from, n - window);
    const std::size_t to = from + window;
    for (; in < to; ++in) ++counts[LevelOrder.rankOfWorker[report.entries[in]]];
    for (; out < from; ++out) {
      --counts[LevelOrder.rankOfWorker[report.entries[out]]];
    }
    // The last level's count is what the others leave of the window.
    for (int level = 0; level < WORKER_COUNT - 1; ++level) {
      panel.bands.push_back(static_cast<std::uint16_t>(counts[level]));
    }
  }
  return panel;
}

std::int64_t ScaleOf(const Panel& panel, std::int64_t scale) {
  for (std::int64_t count : panel.tallies) scale = std::max(scale, count);
  return scale;
}

std::string SvgOpen(std::int64_t height, int width) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         Int(width) + "\" height=\"" + Int(height) + "\" viewBox=\"0 0 " +
         Int(width) + " " + Int(height) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

std::string SvgHead(std::size_t panels) {
  const std::int64_t height =
      kLegendHeight + kPanelHeight * static_cast<std::int64_t>(panels);
  std::string svg = SvgOpen(height);
  // One legend for all panels: the colours are the same everywhere.
  for (int level = 0; level < WORKER_COUNT; ++level) {
    const int x = 20 + level * 160;
    svg += "<rect x=\"" + Int(x) + "\" y=\"14\" width=\"14\" height=\"14\" " +
           "fill=\"" + kLevelColour[level] + "\"/>\n" + "<text x=\"" +
           Int(x + 18) + "\" y=\"26\">" +
           ShortLevelName(LevelOrder.workerOfRank[level]) + "</text>\n";
  }
  return svg;
}

std::string PanelSvg(const Panel& panel, std::size_t at, std::int64_t scale) {
  const std::int64_t top =
      kLegendHeight + static_cast<std::int64_t>(at) * kPanelHeight;
  const std::string className =
      panel.className.empty() ? "no class" : panel.className;
  std::string svg;
  svg.reserve(80 * 1024);
  svg += "<g>\n<text x=\"20\" y=\"" + Int(top + 18) +
         "\" font-size=\"15\" font-weight=\"bold\">" + XmlText(panel.name) +
         " — " + className + " — " +
         Int(static_cast<std::int64_t>(panel.entries)) + " entries</text>\n";
  Bars(svg, panel, static_cast<int>(top + 28), scale);
  Bands(svg, panel, static_cast<int>(top + kBandsTop));
  Axis(svg, static_cast<int>(top + kBandsTop + kBandsHeight));
  svg += "</g>\n";
  return svg;
}

std::string SvgEnd() { return "</svg>\n"; }

void AddPanel(PanelPicture& picture, const std::string& name,
              const Report& report) {
  picture.panels.push_back(PanelOf(name, report));
  picture.scale = ScaleOf(picture.panels.back(), picture.scale);
}

bool WritePicture(const PanelPicture& picture,
                  const std::function<bool(const std::string&)>& write) {
  std::size_t at = 0;
  return WritePicture(
      picture.panels.size(), picture.scale,
      [&](Panel& panel) {
        panel = picture.panels[at++];
        return true;
      },
      write);
}

bool WritePicture(std::size_t count, std::int64_t scale,
                  const std::function<bool(Panel&)>& next,
                  const std::function<bool(const std::string&)>& write) {
  if (!write(SvgHead(count))) return false;
  Panel panel;
  for (std::size_t p = 0; p < count; ++p) {
    if (!next(panel) || !write(PanelSvg(panel, p, scale))) return false;
  }
  return write(SvgEnd());
}
