// SPDX-License-Identifier: MIT
// How sure a figure of a few runs is: intervals for a proportion, a median
// and a shift between two samples, a rank test, and the runs far outside
// the others.
#ifndef PRIORITY_TRACE_STATS_STATS_H
#define PRIORITY_TRACE_STATS_STATS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// An interval and the probability that it holds the true value: the level
// asked for where the method meets it, else what the method can reach.
struct Interval {
  double low = 0;
  double high = 0;
  double coverage = 0;   // 0 where there is no interval (no data)
  bool reached = false;  // coverage is at least the level asked for
  // coverage is the normal approximation's, not the exact distribution's:
  // say "about".
  bool approximate = false;
};

inline constexpr double kConfidence = 0.95;

// The Clopper-Pearson ("exact") interval for a proportion of k successes
// in n trials: its coverage is at least the level for every true
// proportion, near 0 and 1 too, where "rose strictly" sits. n == 0 gives no
// interval.
Interval ClopperPearsonInterval(std::int64_t k, std::int64_t n,
                                double confidence = kConfidence);

// The Wilson score interval for a proportion of k successes in n trials
// (no continuity correction). n == 0 gives no interval.
Interval WilsonInterval(std::int64_t k, std::int64_t n,
                        double confidence = kConfidence);

// The median of the values (the mean of the two middle ones for an even
// count); 0 for none.
double Median(std::vector<double> values);

// The distribution-free interval for the median from order statistics:
// [x(j), x(n+1-j)] with the largest j whose binomial coverage
// 1 - 2 P(B <= j-1), B ~ Bin(n, 1/2), is at least confidence. Below six
// values no j reaches 95 %; then the least to the greatest, with its true
// coverage 1 - 2^(1-n) and reached false.
Interval MedianInterval(std::vector<double> values,
                        double confidence = kConfidence);

// Tukey's far fences for counts: a value is an outlier when it lies more
// than 3 IQR below the lower quartile or above the upper one (quartiles
// interpolated as R's default quantile does). The IQR is taken as at least
// that of counts spread kRunSpread times as widely as a Poisson count of
// the median's size (kRunSpread x 1.349 sqrt(median)), and at least 1: of
// five runs, three may agree by chance far more closely than runs do, and
// would make ordinary neighbours outliers. Runs of one set-up were measured
// to spread 0.5 to 2.3 times as widely as a Poisson count, hence 2.5. Under
// these quartiles no value of four can lie beyond the fences: fewer than
// kFewestToJudge values are never judged.
inline constexpr double kRunSpread = 2.5;
inline constexpr std::size_t kFewestToJudge = 5;
std::vector<bool> FarOutliers(const std::vector<double>& values);

// The Mann-Whitney U test of x against y, two-sided, as R's wilcox.test
// does it: exact when no value is tied and the exact distribution is cheap
// (both samples under 50 values, as R, or one small sample against a large
// one: no dearer than 49 against 49), else the normal approximation with
// the tie correction of the variance and the continuity correction.
struct RankTest {
  double u = 0;  // of x: pairs with x above y, ties counting a half
  double p = 1;
  bool exact = false;
};

RankTest MannWhitney(const std::vector<double>& x,
                     const std::vector<double>& y);

// The number of the n*m pairs x_i > y_j, exact distribution under no
// difference: P(U <= u) for samples of sizes n and m.
double MannWhitneyCdf(int u, int n, int m);

// The Hodges-Lehmann shift of x from y (the median of the differences
// x_i - y_j) and its distribution-free interval between order statistics
// of those differences, from U's exact distribution where it is cheap (as
// for the test), else its normal approximation (interval.approximate). Where no
// pair of order statistics reaches the level (tiny samples) the interval is the
// least to the greatest difference, with its true coverage and reached false.
struct Shift {
  double estimate = 0;
  Interval interval;
};

Shift HodgesLehmann(const std::vector<double>& x, const std::vector<double>& y,
                    double confidence = kConfidence);

#endif
