// SPDX-License-Identifier: MIT
// The Windows programs in each class they may be started in, on the real API
// under Wine: priority-trace names the class, and priority-levels gives each
// level's base priority in it.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>

#include "case_name.h"
#include "class_bases_oracle.h"
#include "levels_oracle.h"
#include "report_expect.h"
#include "subprocess_windows.h"

namespace {

class WindowsClasses : public ::testing::TestWithParam<ClassCase> {};

#ifdef PRIORITY_LEVELS_PROGRAM
TEST_P(WindowsClasses, GiveEachLevelItsBasePriority) {
  const RunResult run =
      RunProgramInClass({PRIORITY_LEVELS_PROGRAM, "--tsv"}, GetParam().value);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string expected = "level\tpolicy\tvalue\tweight\tshare\r\n";
  const std::array<int, kLevels> byRank = OracleWorkersByRank();
  for (int rank = 0; rank < kLevels; ++rank) {
    expected += OracleShortName(byRank[rank]) + "\t" + GetParam().name + "\t" +
                std::to_string(GetParam().bases[rank]) + "\t-\tstrict\r\n";
  }
  EXPECT_EQ(run.out, expected);
}

// Wine answers the read-back from what was asked of it, while the scheduler
// under it treats the threads alike: the first line says which it is.
TEST_P(WindowsClasses, FirstLineSaysWhatTheValuesAre) {
  const RunResult run =
      RunProgramInClass({PRIORITY_LEVELS_PROGRAM}, GetParam().value);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const bool wine =
      ntdll != NULL && GetProcAddress(ntdll, "wine_get_version") != NULL;
  const std::string name = GetParam().name;
  EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")),
            wine ? name +
                       " under Wine: each level's value is the base priority "
                       "Windows would hold in that class, not what the "
                       "scheduler here does with the thread; prints " +
                       name
                 : name +
                       "; each level's value is its base priority in that "
                       "class; prints " +
                       name);
}
#endif

TEST_P(WindowsClasses, AreNamedForAProcessStartedInThem) {
  ExpectFullReport(
      RunProgramInClass({PRIORITY_TRACE_PROGRAM}, GetParam().value),
      GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Classes, WindowsClasses,
                         ::testing::ValuesIn(kOracleClasses), CaseName());

}  // namespace
