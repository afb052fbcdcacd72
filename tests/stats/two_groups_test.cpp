// SPDX-License-Identifier: MIT
// Two groups compared, against published values (each case names where its
// figures come from) and against tables counted by hand.
#include "stats/two_groups.h"

#include <gtest/gtest.h>

#include <vector>

#include "case_name.h"

namespace {

struct FisherCase {
  const char* name;
  int kB, nB, kA, nA;
  double p, within;
};

void PrintTo(const FisherCase& c, std::ostream* os) { *os << c.name; }

class Fisher : public ::testing::TestWithParam<FisherCase> {};

TEST_P(Fisher, GivesTheTwoSidedP) {
  const FisherCase& c = GetParam();
  EXPECT_NEAR(FisherExactP(c.kB, c.nB, c.kA, c.nA), c.p, c.within);
  // Which group is B changes nothing.
  EXPECT_NEAR(FisherExactP(c.kA, c.nA, c.kB, c.nB), c.p, c.within);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, Fisher,
    ::testing::Values(
        // Fisher's tea taster, 3 of 4 against 1 of 4: Agresti, Categorical
        // Data Analysis (2002), 3.5.2, two-sided P = 0.486.
        FisherCase{"TeaTasting", 3, 4, 1, 4, 0.4857, 0.00005},
        // Fisher's convicted twins, 2 of 17 dizygotic against 10 of 13
        // monozygotic: R's fisher.test(Convictions), p-value = 0.0005367.
        FisherCase{"Convictions", 2, 17, 10, 13, 0.0005367, 0.00000005},
        // Counted here: of the C(10,5) = 252 ways to give 5 risings of 10
        // runs to B, all five and none are as unlikely (1 each).
        FisherCase{"AllAgainstNone", 5, 5, 0, 5, 2.0 / 252, 1e-12},
        // 8 risings of 10: B holds 3, 4 or 5 of them, in 56, 140 and 56
        // of the 252 ways; 3 and 5 are as likely as the 5 seen.
        FisherCase{"FiveAgainstThree", 5, 5, 3, 5, 112.0 / 252, 1e-12},
        FisherCase{"AllAgainstAll", 5, 5, 5, 5, 1, 1e-12},
        FisherCase{"NoneAgainstNone", 0, 5, 0, 7, 1, 1e-12},
        FisherCase{"AnEmptyGroup", 3, 5, 0, 0, 1, 0}),
    CaseName());

struct NewcombeCase {
  const char* name;
  int kB, nB, kA, nA;
  double low, high;
};

void PrintTo(const NewcombeCase& c, std::ostream* os) { *os << c.name; }

class Newcombe : public ::testing::TestWithParam<NewcombeCase> {};

// Newcombe, "Interval estimation for the difference between independent
// proportions: comparison of eleven methods", Statistics in Medicine 17
// (1998), Table II, method 10, to the four places printed.
TEST_P(Newcombe, MatchesNewcombesTable) {
  const NewcombeCase& c = GetParam();
  const Interval interval = NewcombeDifference(c.kB, c.nB, c.kA, c.nA);
  EXPECT_NEAR(interval.low, c.low, 0.00006);
  EXPECT_NEAR(interval.high, c.high, 0.00006);
  EXPECT_DOUBLE_EQ(interval.coverage, 0.95);
  EXPECT_TRUE(interval.reached);
  // The other way round the interval turns about 0.
  const Interval turned = NewcombeDifference(c.kA, c.nA, c.kB, c.nB);
  EXPECT_NEAR(turned.low, -interval.high, 1e-12);
  EXPECT_NEAR(turned.high, -interval.low, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Newcombe1998, Newcombe,
    ::testing::Values(
        NewcombeCase{"k56of70Against48of80", 56, 70, 48, 80, 0.0524, 0.3339},
        NewcombeCase{"k9of10Against3of10", 9, 10, 3, 10, 0.1705, 0.8090},
        NewcombeCase{"k5of56Against0of29", 5, 56, 0, 29, -0.0381, 0.1926},
        NewcombeCase{"k0of10Against0of20", 0, 10, 0, 20, -0.1611, 0.2775},
        NewcombeCase{"k0of10Against0of10", 0, 10, 0, 10, -0.2775, 0.2775},
        NewcombeCase{"k10of10Against0of20", 10, 10, 0, 20, 0.6791, 1.0000},
        NewcombeCase{"k10of10Against0of10", 10, 10, 0, 10, 0.6075, 1.0000}),
    CaseName());

TEST(NewcombeDifference, GivesNoneWhereAGroupIsEmpty) {
  EXPECT_EQ(NewcombeDifference(0, 0, 3, 5).coverage, 0);
  EXPECT_EQ(NewcombeDifference(3, 5, 0, 0).coverage, 0);
}

struct HolmCase {
  const char* name;
  std::vector<double> p, adjusted;
};

void PrintTo(const HolmCase& c, std::ostream* os) { *os << c.name; }

class Holm : public ::testing::TestWithParam<HolmCase> {};

// Worked from the definition: the i-th smallest of m times m - i + 1, the
// greatest so far, at most 1, as R's p.adjust(p, "holm") gives them.
TEST_P(Holm, StepsDown) {
  const HolmCase& c = GetParam();
  const std::vector<double> adjusted = HolmAdjusted(c.p);
  ASSERT_EQ(adjusted.size(), c.adjusted.size());
  for (std::size_t at = 0; at < adjusted.size(); ++at) {
    EXPECT_NEAR(adjusted[at], c.adjusted[at], 1e-12) << at;
    EXPECT_GE(adjusted[at], c.p[at]) << at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, Holm,
    ::testing::Values(HolmCase{"Rising",
                               {0.01, 0.02, 0.03, 0.04, 0.05},
                               {0.05, 0.08, 0.09, 0.09, 0.09}},
                      // In their places, not sorted: 0.005 x 4, 0.01 x 3, 0.03
                      // x 2 and 0.04 x 1, held at 0.06.
                      HolmCase{"Unsorted",
                               {0.01, 0.04, 0.03, 0.005},
                               {0.03, 0.06, 0.06, 0.02}},
                      HolmCase{"CappedAtOne", {0.6, 0.7, 0.001}, {1, 1, 0.003}},
                      HolmCase{"Tied", {0.02, 0.02}, {0.04, 0.04}},
                      // Seven levels of 5 runs against 5: the least p there is,
                      // 2/252, comes to 14/252 = 0.056, above 0.05.
                      HolmCase{"SevenOfFiveAgainstFive",
                               {2.0 / 252, 1, 1, 1, 1, 1, 1},
                               {14.0 / 252, 1, 1, 1, 1, 1, 1}},
                      HolmCase{"One", {0.3}, {0.3}}, HolmCase{"None", {}, {}}),
    CaseName());

}  // namespace
