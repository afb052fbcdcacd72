// SPDX-License-Identifier: MIT
// The six priority classes and the base priority of each level in them, as
// Windows documents them, typed here once for the tests.
#ifndef PRIORITY_TRACE_TESTS_CLASS_BASES_ORACLE_H
#define PRIORITY_TRACE_TESTS_CLASS_BASES_ORACLE_H

#include <array>
#include <ostream>

#include "platform/platform.h"

struct ClassCase {
  const char* name;
  DWORD value;
  // The base priority of each level in the class, IDLE first.
  std::array<int, 7> bases;
};

inline void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

inline const std::array<ClassCase, 6> kOracleClasses = {{
    {"IDLE_PRIORITY_CLASS", IDLE_PRIORITY_CLASS, {1, 2, 3, 4, 5, 6, 15}},
    {"BELOW_NORMAL_PRIORITY_CLASS",
     BELOW_NORMAL_PRIORITY_CLASS,
     {1, 4, 5, 6, 7, 8, 15}},
    {"NORMAL_PRIORITY_CLASS", NORMAL_PRIORITY_CLASS, {1, 6, 7, 8, 9, 10, 15}},
    {"ABOVE_NORMAL_PRIORITY_CLASS",
     ABOVE_NORMAL_PRIORITY_CLASS,
     {1, 8, 9, 10, 11, 12, 15}},
    {"HIGH_PRIORITY_CLASS", HIGH_PRIORITY_CLASS, {1, 11, 12, 13, 14, 15, 15}},
    {"REALTIME_PRIORITY_CLASS",
     REALTIME_PRIORITY_CLASS,
     {16, 22, 23, 24, 25, 26, 31}},
}};

#endif
