// SPDX-License-Identifier: MIT
// Draws reports as one self-contained SVG picture.
#ifndef PRIORITY_TRACE_SVG_H
#define PRIORITY_TRACE_SVG_H

#include <string>
#include <vector>

#include "report/report_parser.h"

struct NamedReport {
  std::string name;  // as given on the command line
  Report report;
};

// One panel per report, stacked, with the same scales in every panel.
std::string RenderSvg(const std::vector<NamedReport>& reports);

// The colour of a level (by rank, IDLE first) in every picture.
const char* LevelColour(int level);

// Text made safe for XML: markup escaped, and each byte that starts no
// well-formed UTF-8 sequence of a printable character XML allows replaced
// by U+FFFD.
std::string XmlText(const std::string& text);

#endif
