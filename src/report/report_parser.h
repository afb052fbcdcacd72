// SPDX-License-Identifier: MIT
// A strict, streaming reader of priority-trace reports.
#ifndef PRIORITY_TRACE_REPORT_PARSER_H
#define PRIORITY_TRACE_REPORT_PARSER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/priority_levels.h"
#include "text/parse_error.h"

struct Report {
  int refusalMessages = 0;
  std::vector<std::uint8_t> entries;  // worker index per run log position
  std::array<std::int64_t, WORKER_COUNT> tallies{};  // by worker index
  std::string className;  // empty when the report names no class
  bool crLf = false;      // lines end with CR LF, as a Windows program's do
};

// Where a report's bytes come from: puts at most size bytes at data and
// returns how many, giving what has arrived rather than waiting for size
// (so that a fault is told as soon as its line is there); 0 at the end, and
// below 0 when reading failed (the source keeps the cause).
using ReportSource = std::function<long(char* data, std::size_t size)>;

// Reads a whole report; false with the first fault in error otherwise. The
// report given is reused: its log keeps its memory from one to the next.
bool ParseReport(const ReportSource& source, Report& report, ParseError& error);
bool ParseReport(std::istream& in, Report& report, ParseError& error);
bool ParseReport(const std::string& text, Report& report, ParseError& error);

// The most bytes a report the reader accepts can hold: every refusal message,
// a full log of the longest listing line, the separator, the tallies of
// five digits and the longest class name, every line ended by CR LF. No
// report of the program is longer; what is longer is none.
std::size_t LongestReportBytes();

// Frees the block the calling thread reads reports with; a thread that read
// some calls it before it ends (the main thread's lasts until exit).
void ReleaseReportBlock();

#endif
