// Reading a program's output as a report inside a test.
#ifndef PRIORITY_TRACE_TESTS_REPORT_EXPECT_H
#define PRIORITY_TRACE_TESTS_REPORT_EXPECT_H

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "report_parser.h"

// Level order, IDLE first: the worker indices sorted by priority value.
inline constexpr int kWorkersByLevel[kLevelCount] = {3, 4, 1, 5, 0, 2, 6};

inline Report ParseOrFail(const std::string& out) {
  Report report;
  ParseError error;
  EXPECT_TRUE(ParseReport(out, report, error))
      << "line " << error.line << ": " << error.message;
  return report;
}

inline std::int64_t TotalOf(const Report& report) {
  return std::accumulate(report.tallies.begin(), report.tallies.end(),
                         std::int64_t{0});
}

#endif
