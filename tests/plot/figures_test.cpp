// SPDX-License-Identifier: MIT
// The figures of hand-made run logs: turns, waits, the --stats rows and the
// --summary table.
#include "plot/figures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "case_name.h"
#include "levels_oracle.h"
#include "report_of_tallies.h"

namespace {

// A report of these worker indices, with its tallies.
Report LogOf(const std::string& workers) {
  Report report;
  for (char c : workers) {
    report.entries.push_back(static_cast<std::uint8_t>(c - '0'));
    ++report.tallies[c - '0'];
  }
  return report;
}

struct LevelCase {
  const char* name;
  const char*
      log;  // worker indices: 3 is IDLE, 0 ABOVE_NORMAL, 6 TIME_CRITICAL
  int level;
  LevelFigures expected;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class Figures : public ::testing::TestWithParam<LevelCase> {};

TEST_P(Figures, OfOneLevel) {
  EXPECT_EQ(FiguresOf(LogOf(GetParam().log))[GetParam().level],
            GetParam().expected);
}

// entries, turns, longest turn, longest wait, first, last
INSTANTIATE_TEST_SUITE_P(
    Logs, Figures,
    ::testing::Values(
        LevelCase{"EmptyLog", "", 6, {0, 0, 0, 0, -1, -1}},
        LevelCase{"OneLevelOnly", "666", 6, {3, 1, 3, 0, 0, 2}},
        LevelCase{"AbsentBesideOneLevel", "666", 0, {0, 0, 0, 0, -1, -1}},
        LevelCase{"OneEntry", "5", 3, {1, 1, 1, 0, 0, 0}},
        LevelCase{"TurnsAtBothEnds", "3306663", 0, {3, 2, 2, 4, 0, 6}},
        LevelCase{"BetweenTheEnds", "3306663", 6, {3, 1, 3, 0, 3, 5}},
        LevelCase{"LongestOfManyTurnsAndWaits",
                  "6066606000060",
                  6,
                  {6, 4, 3, 4, 0, 11}},
        LevelCase{"ShortTurnsApart", "606", 4, {1, 1, 1, 0, 1, 1}}),
    CaseName());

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

// The one rule of rising and running, on the tallies in level order.
TEST(TallyRule, RisesOnlyWhereEachLevelMakesMoreThanTheOneBelow) {
  struct Case {
    std::array<std::int64_t, kLevels> tallies;
    bool rose, ran;
  };
  for (const Case& c : {Case{{1, 2, 3, 4, 5, 6, 7}, true, true},
                        Case{{0, 2, 3, 4, 5, 6, 7}, true, false},
                        Case{{1, 2, 3, 3, 5, 6, 7}, false, true},
                        Case{{1, 2, 3, 4, 5, 7, 6}, false, true},
                        Case{{2, 1, 3, 4, 5, 6, 7}, false, true},
                        Case{{1, 2, 3, 4, 5, 6, 0}, false, false}}) {
    const Report report = TalliesOf(c.tallies);
    const RankTallies byRank = TalliesByRank(report);
    EXPECT_EQ(std::vector<std::int64_t>(byRank.begin(), byRank.end()),
              std::vector<std::int64_t>(c.tallies.begin(), c.tallies.end()));
    EXPECT_EQ(RoseStrictly(byRank), c.rose) << c.tallies[6];
    EXPECT_EQ(EveryLevelRan(byRank), c.ran) << c.tallies[0];
    TallySummary summary;
    AddToSummary(summary, report);
    EXPECT_EQ(summary.risingStrictly, c.rose ? 1 : 0);
    EXPECT_EQ(summary.everyLevelRan, c.ran ? 1 : 0);
  }
}

// One check of a whole figure compares every field and shows every field.
template <typename Figure>
void ExpectEveryFieldCounts(
    const Figure& figure, std::initializer_list<std::int64_t Figure::*> fields,
    const std::string& printed) {
  for (std::int64_t Figure::*field : fields) {
    Figure other = figure;
    EXPECT_TRUE(other == figure);
    other.*field = 9;
    EXPECT_FALSE(other == figure) << ::testing::PrintToString(other);
  }
  EXPECT_EQ(::testing::PrintToString(figure), printed);
}

TEST(FigureStructs, CompareAndPrintEveryField) {
  ExpectEveryFieldCounts(
      LevelFigures{1, 2, 3, 4, 5, 6},
      {&LevelFigures::entries, &LevelFigures::turns, &LevelFigures::longestTurn,
       &LevelFigures::longestWait, &LevelFigures::firstEntry,
       &LevelFigures::lastEntry},
      "{1, 2, 3, 4, 5, 6}");
  ExpectEveryFieldCounts(
      Spread{1, 2, 3, 4, 5},
      {&Spread::least, &Spread::lowerQuartile, &Spread::median,
       &Spread::upperQuartile, &Spread::greatest},
      "{1, 2, 3, 4, 5}");
}

struct SpreadCase {
  const char* name;
  std::vector<std::int64_t> values;
  Spread expected;  // least, quartiles and median, greatest
};

void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.name; }

class SpreadOfTallies : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(SpreadOfTallies, TakesEachAtItsPlaceInSortedOrder) {
  EXPECT_EQ(SpreadOf(GetParam().values), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SpreadOfTallies,
    ::testing::Values(
        SpreadCase{"None", {}, {0, 0, 0, 0, 0}},
        SpreadCase{"One", {7}, {7, 7, 7, 7, 7}},
        SpreadCase{"FiveUnsorted", {5, 1, 4, 2, 3}, {1, 2, 3, 4, 5}},
        SpreadCase{"EvenCountTakesTheLowerMiddle",
                   {40, 10, 30, 20},
                   {10, 10, 20, 30, 40}},
        SpreadCase{
            "NineWithTies", {9, 1, 1, 5, 5, 5, 2, 8, 3}, {1, 2, 5, 5, 9}}),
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
