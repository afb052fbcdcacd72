// SPDX-License-Identifier: MIT
// The lab's uncertainty against published values: each case names where
// its figures come from.
#include "stats/stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "case_name.h"

namespace {

struct WilsonCase {
  const char* name;
  int k, n;
  double low, high;
};

void PrintTo(const WilsonCase& c, std::ostream* os) { *os << c.name; }

class Wilson : public ::testing::TestWithParam<WilsonCase> {};

// Newcombe, "Two-sided confidence intervals for the single proportion:
// comparison of seven methods", Statistics in Medicine 17 (1998), Table I,
// method 3 (score, no continuity correction), to the four places printed.
TEST_P(Wilson, MatchesNewcombesTable) {
  const WilsonCase& c = GetParam();
  const Interval interval = WilsonInterval(c.k, c.n);
  EXPECT_NEAR(interval.low, c.low, 0.00005);
  EXPECT_NEAR(interval.high, c.high, 0.00005);
  EXPECT_TRUE(interval.reached);
  EXPECT_DOUBLE_EQ(interval.coverage, 0.95);
}

INSTANTIATE_TEST_SUITE_P(
    Newcombe1998, Wilson,
    ::testing::Values(WilsonCase{"k81of263", 81, 263, 0.2553, 0.3662},
                      WilsonCase{"k15of148", 15, 148, 0.0624, 0.1605},
                      WilsonCase{"k0of20", 0, 20, 0.0000, 0.1611},
                      WilsonCase{"k1of29", 1, 29, 0.0061, 0.1718},
                      WilsonCase{"k29of29", 29, 29, 0.8830, 1.0000}),
    CaseName());

class ClopperPearson : public ::testing::TestWithParam<WilsonCase> {};

// Newcombe (1998), Table I, method 5 (the "exact" interval of Clopper and
// Pearson), to the four places printed.
TEST_P(ClopperPearson, MatchesNewcombesTable) {
  const WilsonCase& c = GetParam();
  const Interval interval = ClopperPearsonInterval(c.k, c.n);
  EXPECT_NEAR(interval.low, c.low, 0.00005);
  EXPECT_NEAR(interval.high, c.high, 0.00005);
  EXPECT_TRUE(interval.reached);
  EXPECT_DOUBLE_EQ(interval.coverage, 0.95);
}

INSTANTIATE_TEST_SUITE_P(
    Newcombe1998, ClopperPearson,
    ::testing::Values(WilsonCase{"k81of263", 81, 263, 0.2527, 0.3676},
                      WilsonCase{"k15of148", 15, 148, 0.0578, 0.1617},
                      WilsonCase{"k0of20", 0, 20, 0.0000, 0.1684},
                      WilsonCase{"k1of29", 1, 29, 0.0009, 0.1776},
                      WilsonCase{"k29of29", 29, 29, 0.8806, 1.0000}),
    CaseName());

// The probability that the interval of k of n holds p, summed over k
// exactly: what "95 %" promises.
template <typename Method>
double CoverageAt(double p, int n, Method method) {
  double covered = 0;
  double choose = 1;  // C(n, k)
  for (int k = 0; k <= n; ++k) {
    const Interval interval = method(k, n);
    if (interval.low <= p && p <= interval.high) {
      covered += choose * std::pow(p, k) * std::pow(1 - p, n - k);
    }
    choose = choose * (n - k) / (k + 1);
  }
  return covered;
}

// Near 1, where "rose strictly" sits, Wilson's interval of 5 runs holds the
// true proportion far less often than 95 %; Clopper-Pearson's never less.
TEST(ProportionIntervals, CoverageAtFiveRunsNearOne) {
  double leastClopper = 1, leastWilson = 1;
  for (double p = 0.50; p < 1; p += 0.001) {
    leastClopper = std::min(leastClopper, CoverageAt(p, 5, [](int k, int n) {
                              return ClopperPearsonInterval(k, n);
                            }));
    leastWilson = std::min(leastWilson, CoverageAt(p, 5, [](int k, int n) {
                             return WilsonInterval(k, n);
                           }));
  }
  EXPECT_GE(leastClopper, 0.95);
  EXPECT_LT(leastWilson, 0.85);
}

// None of the runs, or all of them: the interval ends at 0 or 1 exactly,
// never a rounding past it (Wilson's centre less its half width falls
// below 0 for 27 of 0, among others).
TEST(ProportionIntervals, EndAtNoneAndAll) {
  for (int n = 1; n <= 200; ++n) {
    for (const auto& interval :
         {WilsonInterval(0, n), ClopperPearsonInterval(0, n)}) {
      EXPECT_EQ(interval.low, 0) << n;
    }
    for (const auto& interval :
         {WilsonInterval(n, n), ClopperPearsonInterval(n, n)}) {
      EXPECT_EQ(interval.high, 1) << n;
    }
  }
}

TEST(ClopperPearsonInterval, GivesNoneWithoutTrials) {
  EXPECT_FALSE(ClopperPearsonInterval(0, 0).reached);
  EXPECT_EQ(ClopperPearsonInterval(0, 0).coverage, 0);
  EXPECT_FALSE(ClopperPearsonInterval(3, 2).reached);
  EXPECT_FALSE(ClopperPearsonInterval(-1, 2).reached);
}

TEST(WilsonInterval, GivesNoneWithoutTrials) {
  EXPECT_FALSE(WilsonInterval(0, 0).reached);
  EXPECT_EQ(WilsonInterval(0, 0).coverage, 0);
  EXPECT_FALSE(WilsonInterval(3, 2).reached);
}

struct MedianCase {
  const char* name;
  int n;
  int j;            // the interval is [x(j), x(n+1-j)]
  double coverage;  // per cent, as printed
  bool reached;
};

void PrintTo(const MedianCase& c, std::ostream* os) { *os << c.name; }

class MedianOrder : public ::testing::TestWithParam<MedianCase> {};

// Campbell and Gardner, "Calculating confidence intervals for some
// non-parametric analyses", BMJ 296 (1988), table of the ranks for a 95 %
// interval for the median and their exact level (binomial, p = 1/2); below
// six values the least and greatest, which reach only 1 - 2^(1-n).
TEST_P(MedianOrder, TakesTheRanksOfTheTable) {
  const MedianCase& c = GetParam();
  std::vector<double> values;
  // Given out of order, as runs come: the k-th smallest is 10 k.
  for (int at = c.n; at >= 1; --at) values.push_back(10.0 * at);
  const Interval interval = MedianInterval(values);
  EXPECT_EQ(interval.low, 10.0 * c.j);
  EXPECT_EQ(interval.high, 10.0 * (c.n + 1 - c.j));
  EXPECT_NEAR(interval.coverage * 100, c.coverage, 0.05);
  EXPECT_EQ(interval.reached, c.reached);
}

INSTANTIATE_TEST_SUITE_P(CampbellGardner1988, MedianOrder,
                         ::testing::Values(MedianCase{"n2", 2, 1, 50.0, false},
                                           MedianCase{"n5", 5, 1, 93.75, false},
                                           MedianCase{"n6", 6, 1, 96.9, true},
                                           MedianCase{"n8", 8, 1, 99.2, true},
                                           MedianCase{"n9", 9, 2, 96.1, true},
                                           MedianCase{"n10", 10, 2, 97.9, true},
                                           MedianCase{"n12", 12, 3, 96.1, true},
                                           MedianCase{"n15", 15, 4, 96.5, true},
                                           MedianCase{"n17", 17, 5, 95.1, true},
                                           MedianCase{"n20", 20, 6, 95.9,
                                                      true}),
                         CaseName());

TEST(Median, TakesTheMiddleOrTheMeanOfTheTwoMiddle) {
  EXPECT_EQ(Median({7, 1, 3}), 3);
  EXPECT_EQ(Median({4, 1, 3, 10}), 3.5);
  EXPECT_EQ(Median({}), 0);
}

struct OutlierCase {
  const char* name;
  std::vector<double> values;
  std::vector<bool> far;
};

void PrintTo(const OutlierCase& c, std::ostream* os) { *os << c.name; }

class Outliers : public ::testing::TestWithParam<OutlierCase> {};

TEST_P(Outliers, AreThoseBeyondTheFarFences) {
  EXPECT_EQ(FarOutliers(GetParam().values), GetParam().far);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Outliers,
    ::testing::Values(
        // BELOW_NORMAL on two processors, one run left alone on one: the
        // 31841 of the docs among the others' spread.
        OutlierCase{"LoneLightLevel",
                    {4095, 3890, 4310, 31841, 4120, 3975, 4201},
                    {false, false, false, true, false, false, false}},
        // Quartiles 1000 and 1200 (R's type 7): fences at 400 and 1800,
        // and the spread above the counting floor
        // (2.5 x 1.349 sqrt(1100) = 112).
        OutlierCase{"JustOutsideAndOnTheFence",
                    {1000, 1000, 1200, 1200, 1800, 399},
                    {false, false, false, false, false, true}},
        // Five runs spread 2.3 times as widely as a Poisson count, as runs
        // of one set-up were seen to: under a floor of one Poisson count
        // 3250 stood beyond the fence, at 2.5 it does not.
        OutlierCase{"SpreadAsRunsSpread",
                    {2800, 2990, 3000, 3010, 3250},
                    {false, false, false, false, false}},
        // HIGHEST in five real runs: three within 10 of each other. The
        // counting floor (1.349 sqrt(16378) = 173) keeps the others in.
        OutlierCase{"ThreeCloseByChance",
                    {16231, 16370, 16378, 16380, 16657},
                    {false, false, false, false, false}},
        OutlierCase{"AnOrdinarySpread",
                    {2692, 2678, 2710, 2650, 2731},
                    {false, false, false, false, false}},
        // Identical tallies: one a count away is no outlier, one far is.
        OutlierCase{"IdenticalButOne",
                    {3, 3, 3, 3, 4},
                    {false, false, false, false, false}},
        OutlierCase{"IdenticalButOneFar",
                    {0, 0, 0, 0, 213},
                    {false, false, false, false, true}},
        OutlierCase{"TooFewToJudge", {1, 2, 1000}, {false, false, false}},
        // Of four, type-7 quartiles put the fence at the greatest value at
        // the least: four are never judged.
        OutlierCase{"FourAreNeverJudged",
                    {0, 0, 0, 100000},
                    {false, false, false, false}}),
    CaseName());

// Critical values of U, two-sided at 5 %, from the standard tables (for
// instance Milton, JASA 59 (1964); reprinted in most textbooks): U at or
// below the value is significant, one above it is not.
struct CriticalCase {
  const char* name;
  int n, m, critical;
};

void PrintTo(const CriticalCase& c, std::ostream* os) { *os << c.name; }

class Critical : public ::testing::TestWithParam<CriticalCase> {};

TEST_P(Critical, ValuesOfTheTable) {
  const CriticalCase& c = GetParam();
  EXPECT_LE(2 * MannWhitneyCdf(c.critical, c.n, c.m), 0.05);
  EXPECT_GT(2 * MannWhitneyCdf(c.critical + 1, c.n, c.m), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Table, Critical,
                         ::testing::Values(CriticalCase{"n4m4", 4, 4, 0},
                                           CriticalCase{"n5m5", 5, 5, 2},
                                           CriticalCase{"n6m6", 6, 6, 5},
                                           CriticalCase{"n7m7", 7, 7, 8},
                                           CriticalCase{"n8m8", 8, 8, 13},
                                           CriticalCase{"n10m10", 10, 10, 23},
                                           CriticalCase{"n5m10", 5, 10, 8},
                                           CriticalCase{"n20m20", 20, 20, 127}),
                         CaseName());

TEST(MannWhitneyCdf, CountsTheArrangements) {
  // Of the 252 arrangements of 5 and 5: one with U = 0, one with 1, two
  // with 2; symmetric about 12.5.
  EXPECT_DOUBLE_EQ(MannWhitneyCdf(0, 5, 5), 1.0 / 252);
  EXPECT_DOUBLE_EQ(MannWhitneyCdf(2, 5, 5), 4.0 / 252);
  EXPECT_DOUBLE_EQ(MannWhitneyCdf(12, 5, 5), 0.5);
  EXPECT_DOUBLE_EQ(MannWhitneyCdf(25, 5, 5), 1);
  EXPECT_DOUBLE_EQ(MannWhitneyCdf(-1, 5, 5), 0);
}

struct RankCase {
  const char* name;
  std::vector<double> x, y;
  double u, p;
  bool exact;
};

void PrintTo(const RankCase& c, std::ostream* os) { *os << c.name; }

class Rank : public ::testing::TestWithParam<RankCase> {};

TEST_P(Rank, GivesRsStatisticAndPValue) {
  const RankCase& c = GetParam();
  const RankTest test = MannWhitney(c.x, c.y);
  EXPECT_DOUBLE_EQ(test.u, c.u);
  EXPECT_NEAR(test.p, c.p, 0.00005 + c.p * 0.0005);
  EXPECT_EQ(test.exact, c.exact);
}

INSTANTIATE_TEST_SUITE_P(
    Published, Rank,
    ::testing::Values(
        // R's ?wilcox.test (Hollander and Wolfe, p. 69): one-sided
        // "greater" gives W = 35, p = 0.1272; two-sided is twice that.
        RankCase{"HollanderWolfeExact",
                 {0.80, 0.83, 1.89, 1.04, 1.45, 1.38, 1.91, 1.64, 0.73, 1.46},
                 {1.15, 0.88, 0.90, 0.74, 1.21},
                 35,
                 2 * 0.1272,
                 true},
        // wilcox.test as printed on endmemo.com/r/wilcoxon.php, with ties:
        // W = 51.5, p-value = 0.5966, and W = 0, p-value = 0.001364.
        RankCase{"TiedNormal",
                 {1, 5, 9, 24, 56, 21, 3, 7, 21, 4},
                 {12, 15, 5, 9, 9, 14, 56, 22, 3, 7, 32, 5},
                 51.5,
                 0.5966,
                 false},
        RankCase{"TiedNormalFarApart",
                 {1, 5, 9, 24, 56, 21, 3, 7, 21, 4},
                 {1233, 4356, 987, 39999, 1111, 200000},
                 0,
                 0.001364,
                 false},
        // Five and five wholly apart: 2/252 either way.
        RankCase{"FiveAboveFive",
                 {11, 12, 13, 14, 15},
                 {1, 2, 3, 4, 5},
                 25,
                 2.0 / 252,
                 true},
        // A sample against itself, and samples of one value.
        RankCase{"ItselfTied", {5, 7, 9, 11}, {5, 7, 9, 11}, 8, 1, false},
        RankCase{"AllTheSame", {3, 3, 3}, {3, 3}, 3, 1, false}),
    CaseName());

// Two samples of 30 wholly apart: p = 2 / C(60, 30) either way round, to
// its own digits, not to a slack that cannot see 1e-17.
TEST(MannWhitney, TinyPValuesKeepTheirDigits) {
  std::vector<double> low, high;
  for (int at = 0; at < 30; ++at) {
    low.push_back(1000 + at);
    high.push_back(6000 + at);
  }
  const double exactP = 2 / 118264581564861424.0;
  for (const auto& [x, y] : {std::pair{high, low}, std::pair{low, high}}) {
    const RankTest test = MannWhitney(x, y);
    EXPECT_TRUE(test.exact);
    EXPECT_NEAR(test.p / exactP, 1, 1e-9) << test.p;
  }
}

// One run against 50: the exact distribution is cheap, and its interval
// holds the shift with 1 - 2/51, not the normal approximation's figure.
TEST(HodgesLehmann, OneAgainstManyIsExact) {
  std::vector<double> many;
  for (int at = 0; at < 50; ++at) many.push_back(100 + 3 * at);
  const Shift shift = HodgesLehmann({170.5}, many);
  EXPECT_FALSE(shift.interval.approximate);
  EXPECT_NEAR(shift.interval.coverage, 1 - 2.0 / 51, 1e-12);
  EXPECT_TRUE(shift.interval.reached);
  EXPECT_TRUE(MannWhitney({170.5}, many).exact);
}

TEST(MannWhitney, NoTestWithoutValues) {
  EXPECT_EQ(MannWhitney({}, {1, 2}).p, 1);
  EXPECT_FALSE(MannWhitney({}, {1, 2}).exact);
}

struct ShiftCase {
  const char* name;
  std::vector<double> x, y;
  double estimate, low, high, coverage;
  bool reached;
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

class HodgesLehmannShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(HodgesLehmannShift, AndItsInterval) {
  const ShiftCase& c = GetParam();
  const Shift shift = HodgesLehmann(c.x, c.y);
  EXPECT_DOUBLE_EQ(shift.estimate, c.estimate);
  EXPECT_DOUBLE_EQ(shift.interval.low, c.low);
  EXPECT_DOUBLE_EQ(shift.interval.high, c.high);
  EXPECT_NEAR(shift.interval.coverage, c.coverage, 0.0001);
  EXPECT_EQ(shift.interval.reached, c.reached);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HodgesLehmannShift,
    ::testing::Values(
        // 5 and 5: [D(3), D(23)] of the 25 differences, level
        // 1 - 2 P(U <= 2) = 1 - 8/252 (R's wilcox.test conf.int takes the
        // same ranks). x is y + 10 and a little: differences 5 to 15.
        ShiftCase{"FiveAndFive",
                  {11, 12, 13, 14, 15},
                  {1, 2, 3, 4, 5},
                  10,
                  7,
                  13,
                  1 - 8.0 / 252,
                  true},
        // Itself: every difference's mirror is there, the shift is 0; the
        // smallest differences are -13, -11, -7 and -7, so D(3) = -7.
        ShiftCase{"Itself",
                  {134, 139, 135, 141, 128},
                  {134, 139, 135, 141, 128},
                  0,
                  -7,
                  7,
                  1 - 8.0 / 252,
                  true},
        // Two and two: no interval reaches 95 %; the widest holds the
        // shift with 1 - 2/6.
        ShiftCase{
            "TwoAndTwo", {10, 20}, {1, 2}, 13.5, 8, 19, 1 - 2.0 / 6, false}),
    CaseName());

}  // namespace

namespace {

// Large samples, past the exact distribution: the shift is still the
// median of every difference (here counted out in full), and the interval
// from the normal approximation reaches about 95 %.
TEST(HodgesLehmann, OfLargeSamplesIsTheMedianOfEveryDifference) {
  std::vector<double> x, y;
  for (int at = 0; at < 60; ++at) x.push_back((at * 37) % 101 + 0.5 * at);
  for (int at = 0; at < 55; ++at) y.push_back((at * 53) % 89 - 0.25 * at);
  std::vector<double> differences;
  for (double a : x) {
    for (double b : y) differences.push_back(a - b);
  }
  std::sort(differences.begin(), differences.end());
  const std::size_t middle = differences.size() / 2;  // 3300 pairs: even
  const Shift shift = HodgesLehmann(x, y);
  EXPECT_DOUBLE_EQ(shift.estimate,
                   (differences[middle - 1] + differences[middle]) / 2);
  EXPECT_LT(shift.interval.low, shift.estimate);
  EXPECT_GT(shift.interval.high, shift.estimate);
  EXPECT_TRUE(std::binary_search(differences.begin(), differences.end(),
                                 shift.interval.low));
  EXPECT_TRUE(std::binary_search(differences.begin(), differences.end(),
                                 shift.interval.high));
  EXPECT_NEAR(shift.interval.coverage, 0.95, 0.005);
  EXPECT_TRUE(shift.interval.approximate);
  // The order statistics are mirror images: D(k) and D(n m + 1 - k) for
  // one k (ties among the differences allow a range of them).
  bool mirrored = false;
  for (std::size_t k = 1; k <= differences.size(); ++k) {
    mirrored = mirrored ||
               (differences[k - 1] == shift.interval.low &&
                differences[differences.size() - k] == shift.interval.high);
  }
  EXPECT_TRUE(mirrored);
}

}  // namespace
