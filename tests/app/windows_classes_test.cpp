// SPDX-License-Identifier: MIT
// The Windows program names the class it was started in, asked of the real
// API under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "case_name.h"
#include "report_expect.h"
#include "subprocess_windows.h"

namespace {

struct ClassCase {
  const char* name;
  DWORD value;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class WindowsClasses : public ::testing::TestWithParam<ClassCase> {};

TEST_P(WindowsClasses, AreNamedForAProcessStartedInThem) {
  ExpectFullReport(
      RunProgramInClass({PRIORITY_TRACE_PROGRAM}, GetParam().value),
      GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, WindowsClasses,
    ::testing::Values(
        ClassCase{"IDLE_PRIORITY_CLASS", IDLE_PRIORITY_CLASS},
        ClassCase{"BELOW_NORMAL_PRIORITY_CLASS", BELOW_NORMAL_PRIORITY_CLASS},
        ClassCase{"NORMAL_PRIORITY_CLASS", NORMAL_PRIORITY_CLASS},
        ClassCase{"ABOVE_NORMAL_PRIORITY_CLASS", ABOVE_NORMAL_PRIORITY_CLASS},
        ClassCase{"HIGH_PRIORITY_CLASS", HIGH_PRIORITY_CLASS},
        ClassCase{"REALTIME_PRIORITY_CLASS", REALTIME_PRIORITY_CLASS}),
    CaseName());

}  // namespace
