// SPDX-License-Identifier: MIT
// The figures of hand-made run logs as text: the --stats rows and the
// --summary table.
#include "plot/figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "levels_oracle.h"
#include "model/prediction.h"
#include "report_of_tallies.h"

namespace {

TEST(StatsRows, AreTabSeparatedInLevelOrder) {
  EXPECT_EQ(StatsHeader(),
            "report\tlevel\tentries\tshare\tturns\tmean_turn\tlongest_turn\t"
            "longest_wait\tfirst_entry\tlast_entry\n");
  EXPECT_EQ(StatsRows("a.txt", LogOf("3306663")),
            "a.txt\tIDLE\t3\t42.9\t2\t1.5\t2\t4\t0\t6\n"
            "a.txt\tLOWEST\t0\t0.0\t0\t0.0\t0\t0\t-\t-\n"
            "a.txt\tBELOW_NORMAL\t0\t0.0\t0\t0.0\t0\t0\t-\t-\n"
            "a.txt\tNORMAL\t0\t0.0\t0\t0.0\t0\t0\t-\t-\n"
            "a.txt\tABOVE_NORMAL\t1\t14.3\t1\t1.0\t1\t0\t2\t2\n"
            "a.txt\tHIGHEST\t0\t0.0\t0\t0.0\t0\t0\t-\t-\n"
            "a.txt\tTIME_CRITICAL\t3\t42.9\t1\t3.0\t3\t0\t3\t5\n");
  // An empty log has no shares to divide.
  const std::string empty = StatsRows("-", LogOf(""));
  EXPECT_EQ(empty.substr(0, empty.find('\n') + 1),
            "-\tIDLE\t0\t0.0\t0\t0.0\t0\t0\t-\t-\n");
}

// Beside a model: the entries each share predicts for a full log, and the
// median's deviation from them; "-" where a level has no share (refused, or
// strict priority).
TEST(SummaryWithModel, GivesPredictedEntriesAndTheMediansDeviation) {
  TallySummary summary;
  AddToSummary(summary,
               TalliesOf({136, 2740, 4240, 6643, 10341, 16233, 25220}));
  Model model;
  const double shares[kLevels] = {0.03, 4.19, 6.49, 10.14, -1, 24.77, -1};
  for (int level = 0; level < kLevels; ++level) {
    model[level].hasShare = shares[level] >= 0;
    model[level].share = shares[level] >= 0 ? shares[level] : 0;
  }
  EXPECT_EQ(SummaryText(summary, &model),
            "1 reports; tallies rose strictly with the level in 1; every "
            "level ran in 1\n"
            "level            min  median    max  predicted  deviation\n"
            "IDLE             136     136    136         20    +591.7%\n"
            "LOWEST          2740    2740   2740       2746      -0.2%\n"
            "BELOW_NORMAL    4240    4240   4240       4253      -0.3%\n"
            "NORMAL          6643    6643   6643       6645      -0.0%\n"
            "ABOVE_NORMAL   10341   10341  10341          -          -\n"
            "HIGHEST        16233   16233  16233      16233      -0.0%\n"
            "TIME_CRITICAL  25220   25220  25220          -          -\n");
}

TEST(StatsField, EscapesWhatWouldShiftTheColumnsOrForgeRows) {
  EXPECT_EQ(StatsField("plain name.txt"), "plain name.txt");
  EXPECT_EQ(StatsField("a\tb"), "a\\tb");
  EXPECT_EQ(StatsField("a\nb\r"), "a\\nb\\r");
  EXPECT_EQ(StatsField("a\\tb"), "a\\\\tb");  // a backslash before a t
  EXPECT_EQ(StatsRows("x\ty", LogOf("")).substr(0, 10), "x\\ty\tIDLE\t");
}

struct SummaryCase {
  const char* name;
  std::vector<std::array<std::int64_t, kLevels>> tallies;  // level order
  const char* text;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class Summary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, CountsRisingTalliesAndGivesTheRangeOfEachLevel) {
  TallySummary summary;
  for (const auto& byLevel : GetParam().tallies) {
    AddToSummary(summary, TalliesOf(byLevel));
  }
  EXPECT_EQ(SummaryText(summary), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Tallies, Summary,
    ::testing::Values(
        SummaryCase{"RisingAbsentTiedAndWide",
                    {{1, 2, 3, 4, 5, 6, 7},        // rises
                     {0, 2, 3, 4, 5, 6, 7},        // idle absent
                     {9, 20, 30, 30, 50, 60, 70},  // a tie
                     {5, 10, 200, 300, 4000, 50000, 65535}},
                    "4 reports; tallies rose strictly with the level in 3; "
                    "every level ran in 3\n"
                    "level          min  median    max\n"
                    "IDLE             0       1      9\n"
                    "LOWEST           2       2     20\n"
                    "BELOW_NORMAL     3       3    200\n"
                    "NORMAL           4       4    300\n"
                    "ABOVE_NORMAL     5       5   4000\n"
                    "HIGHEST          6       6  50000\n"
                    "TIME_CRITICAL    7       7  65535\n"},
        SummaryCase{"OfOneReportIsItsTallies",
                    {{7, 6, 5, 4, 3, 2, 1}},
                    "1 reports; tallies rose strictly with the level in 0; "
                    "every level ran in 1\n"
                    "level          min  median  max\n"
                    "IDLE             7       7    7\n"
                    "LOWEST           6       6    6\n"
                    "BELOW_NORMAL     5       5    5\n"
                    "NORMAL           4       4    4\n"
                    "ABOVE_NORMAL     3       3    3\n"
                    "HIGHEST          2       2    2\n"
                    "TIME_CRITICAL    1       1    1\n"},
        SummaryCase{"OfNoReport",
                    {},
                    "0 reports; tallies rose strictly with "
                    "the level in 0; every level ran in 0\n"}),
    CaseName());

// The model alone: its share of one processor of a full log of 65535.
TEST(Prediction, IsEachSharesPartOfAFullLog) {
  Model model;
  model[1].hasShare = true;
  model[1].share = 4.19;
  model[6].hasShare = true;
  model[6].share = 100.0;
  const std::array<double, kLevels> predicted = PredictedTallies(model);
  EXPECT_NEAR(predicted[1], 2745.9165, 1e-6);
  EXPECT_NEAR(predicted[6], 65535.0, 1e-9);
  EXPECT_EQ(predicted[0], -1);  // no share, no prediction
  EXPECT_EQ(PredictedTallies(&model), predicted);
  // No model, no prediction for any level.
  for (double none : PredictedTallies(nullptr)) EXPECT_EQ(none, -1);
}

}  // namespace
