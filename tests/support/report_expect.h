// Reading a program's output as a report inside a test.
#ifndef PRIORITY_TRACE_TESTS_REPORT_EXPECT_H
#define PRIORITY_TRACE_TESTS_REPORT_EXPECT_H

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "levels.h"
#include "report_parser.h"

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
