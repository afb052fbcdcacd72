// SPDX-License-Identifier: MIT
// The lines of a report, and what the program says beside it, as the tests
// know them: typed here once and nowhere else in the tests, the oracle that
// catches a slip in the program's own formats. Lines come without their end.
#ifndef PRIORITY_TRACE_TESTS_REPORT_ORACLE_H
#define PRIORITY_TRACE_TESTS_REPORT_ORACLE_H

#include <string>

#include "levels_oracle.h"

// What a worker whose boost switch was refused prints, before the listing.
inline const std::string kOracleRefusal = "what?????????????????????";
// Between the listing and the tally; an empty line follows it.
inline const std::string kOracleSeparator = "********************************";

inline std::string OracleListingLine(int worker) {
  return "thread[" + std::to_string(worker) + "] with priority " +
         kOracle[worker].name;
}

inline std::string OracleTallyLine(int worker, long long runs) {
  return OracleListingLine(worker) + " runs " + std::to_string(runs);
}

// A well-formed report, LF-ended, of these entries (worker indices as
// digits, "3306663"), after so many refusal messages and with this class.
inline std::string OracleReport(
    const std::string& entries, int messages = 0,
    const std::string& className = "NORMAL_PRIORITY_CLASS") {
  std::string text;
  for (int i = 0; i < messages; ++i) text += kOracleRefusal + "\n";
  long long counts[kLevels] = {};
  for (char e : entries) {
    text += OracleListingLine(e - '0') + "\n";
    ++counts[e - '0'];
  }
  text += kOracleSeparator + "\n\n";
  for (int i = 0; i < kLevels; ++i) {
    text += OracleTallyLine(i, counts[i]) + "\n";
  }
  return text + className;
}

// The line on standard error after the report of a run some of whose
// workers could not be made.
inline std::string OracleCreationFailure(int notCreated,
                                         const std::string& reason) {
  return "priority-trace: " + std::to_string(notCreated) + " of " +
         std::to_string(kLevels) + " workers could not be created: " + reason;
}

#endif
