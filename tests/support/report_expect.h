// SPDX-License-Identifier: MIT
// Reading a program's output as a report inside a test.
#ifndef PRIORITY_TRACE_TESTS_REPORT_EXPECT_H
#define PRIORITY_TRACE_TESTS_REPORT_EXPECT_H

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "levels_oracle.h"
#include "line_ends.h"
#include "report/report_parser.h"
#include "report_oracle.h"
#include "subprocess.h"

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

// A whole run of the real program: exit 0, nothing on standard error, a
// full log, and every line ended as this build's C runtime ends lines.
inline void ExpectFullReport(
    const RunResult& run,
    const std::string& className = "NORMAL_PRIORITY_CLASS") {
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const Report report = ParseOrFail(run.out);
  EXPECT_EQ(report.crLf, kLineEnd == "\r\n");
  EXPECT_EQ(report.refusalMessages, 0);
  EXPECT_EQ(report.entries.size(), 65535u);
  EXPECT_EQ(TotalOf(report), 65535);
  EXPECT_EQ(report.className, className);

  // Listing, separator and its empty line, seven tallies: each ended by the
  // line end, and no line break at all after the class.
  std::size_t ended = 0, otherwise = 0;
  for (std::size_t at = run.out.find('\n'); at != std::string::npos;
       at = run.out.find('\n', at + 1)) {
    const std::size_t start = at + 1 - kLineEnd.size();
    (at + 1 >= kLineEnd.size() &&
             run.out.compare(start, kLineEnd.size(), kLineEnd) == 0
         ? ended
         : otherwise) += 1;
  }
  EXPECT_EQ(ended, 65535u + 2 + 7);
  EXPECT_EQ(otherwise, 0u);

  // The exact bytes around the seams, beside what the reader checked.
  const std::string separator = kLineEnd + kOracleSeparator + kLineEnd +
                                kLineEnd + OracleListingLine(0) + " runs ";
  EXPECT_NE(run.out.find(separator), std::string::npos);
  const std::string ending =
      " runs " + std::to_string(report.tallies[6]) + kLineEnd + className;
  ASSERT_GE(run.out.size(), ending.size());
  EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending);
}

#endif
