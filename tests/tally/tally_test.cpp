// SPDX-License-Identifier: MIT
// What hand-made run logs and tallies add up to: turns, waits, and the
// spread of many reports' tallies.
#include "tally/tally.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "levels_oracle.h"
#include "report_of_tallies.h"
#include "tally_print.h"

namespace {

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

// The one rule of "rose strictly", and of every level having run, on
// tallies given in level order.
struct RiseCase {
  const char* name;
  std::array<std::int64_t, kLevels> tallies;
  bool roseStrictly;
  bool everyLevelRan;
};

void PrintTo(const RiseCase& c, std::ostream* os) { *os << c.name; }

class Rise : public ::testing::TestWithParam<RiseCase> {};

TEST_P(Rise, IsEachLevelAboveTheOneBelowIt) {
  const Report report = TalliesOf(GetParam().tallies);
  const LevelTallies byLevel = TalliesByLevel(report);
  EXPECT_EQ(byLevel, GetParam().tallies);
  EXPECT_EQ(RoseStrictly(byLevel), GetParam().roseStrictly);
  EXPECT_EQ(EveryLevelRan(byLevel), GetParam().everyLevelRan);
  TallySummary summary;
  AddToSummary(summary, report);
  EXPECT_EQ(summary.reports, 1);
  EXPECT_EQ(summary.risingStrictly, GetParam().roseStrictly ? 1 : 0);
  EXPECT_EQ(summary.everyLevelRan, GetParam().everyLevelRan ? 1 : 0);
  for (int level = 0; level < kLevels; ++level) {
    EXPECT_EQ(summary.tallies[level],
              std::vector<std::int64_t>{GetParam().tallies[level]});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tallies, Rise,
    ::testing::Values(
        RiseCase{"EachAboveTheLast", {1, 2, 3, 4, 5, 6, 7}, true, true},
        RiseCase{"IdleAbsentStillRises", {0, 2, 3, 4, 5, 6, 7}, true, false},
        RiseCase{"ATieIsNoRise", {1, 2, 3, 3, 5, 6, 7}, false, true},
        RiseCase{"TheTopBelowItsNeighbour", {1, 2, 3, 4, 5, 7, 6}, false, true},
        RiseCase{
            "TheBottomAboveItsNeighbour", {3, 2, 3, 4, 5, 6, 7}, false, true},
        RiseCase{"Falling", {7, 6, 5, 4, 3, 2, 1}, false, true},
        RiseCase{"NoneRan", {0, 0, 0, 0, 0, 0, 0}, false, false},
        RiseCase{"OnlyTheTopRan", {0, 0, 0, 0, 0, 0, 9}, false, false}),
    CaseName());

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

}  // namespace
