// SPDX-License-Identifier: MIT
// trace-plot's pictures of good reports, of real runs side by side and of
// standard input; a failed run keeps an earlier picture.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "folder.h"
#include "quiet_processor.h"
#include "read_file.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

struct GoodFixture {
  const char* name;
  const char* title;  // what the panel's title must say of the class
};

void PrintTo(const GoodFixture& c, std::ostream* os) { *os << c.name; }

class GoodFixtures : public ::testing::TestWithParam<GoodFixture> {};

TEST_P(GoodFixtures, AreDrawnAsWellFormedSvg) {
  Folder folder;
  const RunResult run = RunProgram(
      {TRACE_PLOT, Fixture(GetParam().name), "-o", folder / "out.svg"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.svg"});
  ExpectWellFormedSvg(folder / "out.svg");
  EXPECT_NE(ReadFile(folder / "out.svg").find(GetParam().title),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GoodFixtures,
    ::testing::Values(
        GoodFixture{"good-empty-log.txt", "NORMAL_PRIORITY_CLASS"},
        GoodFixture{"good-few-entries.txt", "NORMAL_PRIORITY_CLASS"},
        GoodFixture{"good-boost-message.txt", "HIGH_PRIORITY_CLASS"},
        GoodFixture{"good-no-class.txt", "no class"}));

TEST(TracePlot, AFailedRunKeepsAnEarlierPicture) {
  Folder folder;
  { std::ofstream(folder / "out.svg") << "earlier"; }
  const RunResult run =
      RunProgram({TRACE_PLOT, Fixture("bad-tally-disagrees.txt"), "-o",
                  folder / "out.svg"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ReadFile(folder / "out.svg"), "earlier");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.svg"});
}

TEST(TracePlot, DrawsRealRunsSideBySide) {
  Folder folder;
  const std::string one = folder / "one.txt";
  const std::string all = folder / "all.txt";
  RunOptions toOne, toAll;
  toOne.stdoutPath = one;
  toAll.stdoutPath = all;
  // Every level has its band however the processor was shared.
  const std::string cpu = std::to_string(QuietestProcessors(1).at(0));
  ASSERT_EQ(RunProgram({"taskset", "-c", cpu, PRIORITY_TRACE_PROGRAM}, toOne)
                .exitCode,
            0);
  ASSERT_EQ(RunProgram({PRIORITY_TRACE_PROGRAM}, toAll).exitCode, 0);

  const RunResult run =
      RunProgram({TRACE_PLOT, one, all, "-o", folder / "runs.svg"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectWellFormedSvg(folder / "runs.svg");
  const std::string svg = ReadFile(folder / "runs.svg");
  // Two panels, one legend: seven bands in each panel.
  size_t polygons = 0;
  for (size_t at = svg.find("<polygon"); at != std::string::npos;
       at = svg.find("<polygon", at + 1)) {
    ++polygons;
  }
  EXPECT_EQ(polygons, 14u);
  EXPECT_NE(svg.find(one + " — NORMAL_PRIORITY_CLASS — 65535 entries"),
            std::string::npos);
}

TEST(TracePlot, ReadsStandardInputAndWritesStandardOutput) {
  RunOptions options;
  options.stdinPath = Fixture("good-few-entries.txt");
  const RunResult run = RunProgram({TRACE_PLOT}, options);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("<?xml", 0), 0u);
  EXPECT_NE(run.out.find("standard input"), std::string::npos);
}

}  // namespace
