// SPDX-License-Identifier: MIT
// A strict, streaming reader of priority-trace reports.
#ifndef PRIORITY_TRACE_REPORT_PARSER_H
#define PRIORITY_TRACE_REPORT_PARSER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/priority_levels.h"

struct Report {
  int refusalMessages = 0;
  std::vector<std::uint8_t> entries;  // worker index per run log position
  std::array<std::int64_t, WORKER_COUNT> tallies{};  // by worker index
  std::string className;  // empty when the report names no class
  bool crLf = false;      // lines end with CR LF, as a Windows program's do
};

struct ParseError {
  std::size_t line = 0;  // 1-based
  std::string message;   // what was expected there
};

// Text read from elsewhere as a message may show it: at most 60 bytes,
// anything but printable ASCII as \xNN, and "..." where it was cut.
std::string EscapeForMessage(std::string_view text);

// Reads a whole report; false with the first fault in error otherwise.
bool ParseReport(std::istream& in, Report& report, ParseError& error);
bool ParseReport(const std::string& text, Report& report, ParseError& error);

#endif
