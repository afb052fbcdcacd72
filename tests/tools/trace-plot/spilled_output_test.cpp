// SPDX-License-Identifier: MIT
// Output of more than a megabyte, spilled to a temporary file before it is
// written, comes out as if held in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

// More than a megabyte of panels or rows goes to a temporary file before
// it is written; what comes out is the same as when memory holds it all
// (TMPDIR naming no folder), whole, in the order named, and nothing is left
// in the temporary folder.
struct SpilledCase {
  const char* name;
  std::vector<std::string> mode;
  int reports;
  std::string eachOnce;  // what the output holds once per report, by name
};

void PrintTo(const SpilledCase& c, std::ostream* os) { *os << c.name; }

class Spilled : public ::testing::TestWithParam<SpilledCase> {};

TEST_P(Spilled, IsWrittenAsIfHeldInMemory) {
  const SpilledCase& c = GetParam();
  Folder folder;
  mkdir((folder / "tmp").c_str(), 0700);
  std::vector<std::string> command = {TRACE_PLOT};
  command.insert(command.end(), c.mode.begin(), c.mode.end());
  for (int i = 0; i < c.reports; ++i) {
    const std::string name = folder / ("r" + std::to_string(i) + ".txt");
    ASSERT_EQ(link(Fixture("good-few-entries.txt").c_str(), name.c_str()), 0);
    command.push_back(name);
  }
  RunOptions spilling;
  spilling.environment = {"TMPDIR=" + folder / "tmp"};
  const RunResult spilled = RunProgram(command, spilling);
  RunOptions inMemory;
  inMemory.environment = {"TMPDIR=" + folder / "none"};
  const RunResult held = RunProgram(command, inMemory);
  ASSERT_EQ(spilled.exitCode, 0) << spilled.err;
  ASSERT_EQ(held.exitCode, 0) << held.err;
  EXPECT_GT(spilled.out.size(), std::size_t{1} << 20);
  EXPECT_TRUE(spilled.out == held.out) << "the spilled output differs";
  std::size_t at = 0;
  for (int i = 0; i < c.reports; ++i) {
    const std::string once = "/r" + std::to_string(i) + ".txt" + c.eachOnce;
    at = spilled.out.find(once, at);
    ASSERT_NE(at, std::string::npos) << "report " << i << " is missing";
  }
  if (c.mode.empty()) {
    EXPECT_EQ(spilled.out.substr(spilled.out.size() - 7), "</svg>\n");
  }
  EXPECT_EQ(std::filesystem::is_empty(folder / "tmp"), true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Spilled,
    ::testing::Values(SpilledCase{"Picture", {}, 300, " — "},
                      SpilledCase{"Stats", {"--stats"}, 3000, "\tIDLE\t"}),
    CaseName());

}  // namespace
