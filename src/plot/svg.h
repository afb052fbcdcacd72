// SPDX-License-Identifier: MIT
// Draws reports as one self-contained SVG picture.
#ifndef PRIORITY_TRACE_PLOT_SVG_H
#define PRIORITY_TRACE_PLOT_SVG_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/report_parser.h"

// What one report's panel draws, kept in place of its log: some 4 KB.
struct Panel {
  std::string name;
  std::string className;
  std::size_t entries = 0;
  // In level order, IDLE first.
  std::array<std::int64_t, WORKER_COUNT> tallies{};
  std::array<std::int64_t, WORKER_COUNT> turns{};
  std::array<std::int64_t, WORKER_COUNT> longestTurn{};
  // Per sample of the log, the entries of each level but the last in the
  // window around it; the last level has the rest of the window.
  std::vector<std::uint16_t> bands;
  std::uint16_t window = 0;
};

Panel PanelOf(const std::string& name, const Report& report);

// The longest bar's count: scale, or the panel's greatest tally if greater.
std::int64_t ScaleOf(const Panel& panel, std::int64_t scale);

// The picture in pieces, to be written as it is made: the head and legend
// for a number of panels, each panel (0 the first) with the same scale in
// every panel, and the end.
std::string SvgHead(std::size_t panels);
std::string PanelSvg(const Panel& panel, std::size_t at, std::int64_t scale);
std::string SvgEnd();

// The picture trace-plot draws: one panel per report, stacked, all on the
// scale of the greatest tally of any.
struct PanelPicture {
  std::vector<Panel> panels;
  std::int64_t scale = 1;
};

void AddPanel(PanelPicture& picture, const std::string& name,
              const Report& report);

// Hands the picture to write a piece at a time, the head, each panel and
// the end, and stops at the first piece write refuses: true when all went.
bool WritePicture(const PanelPicture& picture,
                  const std::function<bool(const std::string&)>& write);

// The same with the panels not held: count of them, on scale, each put in
// turn into the panel next is given (false stops the picture, the cause
// told by next).
bool WritePicture(std::size_t count, std::int64_t scale,
                  const std::function<bool(Panel&)>& next,
                  const std::function<bool(const std::string&)>& write);

// A coordinate as every picture writes it: "%.1f" of it.
std::string SvgNumber(double value);

// The colour of a level (by rank, IDLE first) in every picture.
const char* LevelColour(int level);

// The page every picture is drawn on: its width, where its plots stand, and
// the opening of a picture of that width and the given height, on white.
inline constexpr int kSvgWidth = 1180;
inline constexpr int kSvgPlotLeft = 150;
inline constexpr int kSvgPlotWidth = 700;
std::string SvgOpen(std::int64_t height, int width = kSvgWidth);

// Text made safe for XML: markup escaped, and each byte that starts no
// well-formed UTF-8 sequence of a printable character XML allows replaced
// by U+FFFD.
std::string XmlText(const std::string& text);

#endif
