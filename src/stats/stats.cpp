// SPDX-License-Identifier: MIT
#include "stats/stats.h"

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// U's exact distribution is used wherever its table is no dearer than for
// 49 values against 49, R's limit: so also for one small sample against a
// large one, where the normal approximation is poorest.
constexpr double kExactCost = 50.0 * 50.0 * (49.0 * 49.0 + 1);

double ExactCost(std::size_t n, std::size_t m) {
  const double small = static_cast<double>(std::min(n, m));
  const double large = static_cast<double>(std::max(n, m));
  return (small + 1) * (large + 1) * (small * large + 1);
}

bool ExactIsCheap(std::size_t n, std::size_t m) {
  return ExactCost(n, m) <= kExactCost;
}

// The normal quantile for a two-sided level, 1.96 for 95 %.
double TwoSidedZ(double confidence) {
  const boost::math::normal standard;
  return boost::math::quantile(standard, 1 - (1 - confidence) / 2);
}

double NormalCdf(double z) {
  return boost::math::cdf(boost::math::normal(), z);
}

// The counts of arrangements of n x's and m y's by U, the pairs with x
// above y: index u from 0 to n*m. Built a y at a time, all additions.
std::vector<double> ArrangementsByU(int n, int m) {
  // U of n against m is distributed as U of m against n: the smaller one
  // indexes the table.
  if (n > m) std::swap(n, m);
  const std::size_t most = static_cast<std::size_t>(n) * m + 1;
  std::vector<std::vector<double>> prev(n + 1, std::vector<double>(most, 0));
  std::vector<std::vector<double>> next = prev;
  for (int j = 0; j <= m; ++j) {
    // next[i][u]: arrangements of i x's and j y's; an x placed last lies
    // above all j y's.
    for (int i = 0; i <= n; ++i) {
      for (std::size_t u = 0; u < most; ++u) {
        double count = j == 0 ? (i == 0 && u == 0 ? 1 : 0) : prev[i][u];
        if (i > 0 && u >= static_cast<std::size_t>(j)) {
          count += next[i - 1][u - j];
        }
        next[i][u] = count;
      }
    }
    std::swap(prev, next);
  }
  return prev[n];
}

std::vector<double> CumulativeFromScratch(int n, int m) {
  std::vector<double> counts = ArrangementsByU(n, m);
  double total = 0;
  for (double count : counts) total += count;
  double sum = 0;
  for (double& count : counts) {
    sum += count;
    count = sum / total;
  }
  return counts;
}

// P(U <= u) for every u, made once per pair of sizes: a comparison of many
// set-ups asks for the same sizes again and again.
std::shared_ptr<const std::vector<double>> CumulativeU(int n, int m) {
  static std::mutex guard;
  static std::map<std::pair<int, int>,
                  std::shared_ptr<const std::vector<double>>>
      made;
  const std::pair<int, int> key{std::min(n, m), std::max(n, m)};
  {
    const std::lock_guard<std::mutex> lock(guard);
    const auto found = made.find(key);
    if (found != made.end()) return found->second;
  }
  auto cdf = std::make_shared<const std::vector<double>>(
      CumulativeFromScratch(key.first, key.second));
  const std::lock_guard<std::mutex> lock(guard);
  return made.emplace(key, std::move(cdf)).first->second;
}

// P(U >= u), from the lower tail by symmetry (U and n m - U share their
// distribution): one minus the lower tail would lose every digit below
// about 1e-16.
double UpperTail(int u, int n, int m) {
  return MannWhitneyCdf(n * m - u, n, m);
}

// Value at fraction p of the sorted values, as R's quantile type 7.
double Quantile(const std::vector<double>& sorted, double p) {
  const double h = (sorted.size() - 1) * p;
  const std::size_t below = static_cast<std::size_t>(std::floor(h));
  if (below + 1 >= sorted.size()) return sorted.back();
  return sorted[below] + (h - below) * (sorted[below + 1] - sorted[below]);
}

// How many of the differences a_i - b_j (both sorted) are at most d: those
// with b_j at least a_i - d, fewer as a_i rises.
std::size_t DifferencesAtMost(const std::vector<double>& a,
                              const std::vector<double>& b, double d) {
  std::size_t count = 0;
  std::size_t j = 0;  // b[j..] are those with a_i - b_j <= d
  for (double ai : a) {
    while (j < b.size() && ai - b[j] > d) ++j;
    count += b.size() - j;
  }
  return count;
}

// Doubles in their order as unsigned integers, for bisection over every
// value between two.
std::uint64_t OrderKey(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

double FromOrderKey(std::uint64_t key) {
  const std::uint64_t bits =
      (key >> 63) != 0 ? key & ~(std::uint64_t{1} << 63) : ~key;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The k-th smallest (from 1) of the n*m differences, without holding them:
// the least value with at least k differences at or below it.
double KthDifference(const std::vector<double>& a, const std::vector<double>& b,
                     std::size_t k) {
  std::uint64_t low = OrderKey(a.front() - b.back());
  std::uint64_t high = OrderKey(a.back() - b.front());
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (DifferencesAtMost(a, b, FromOrderKey(middle)) >= k) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return FromOrderKey(low) + 0.0;  // never -0
}

}  // namespace

Interval ClopperPearsonInterval(std::int64_t k, std::int64_t n,
                                double confidence) {
  Interval interval;
  if (n <= 0 || k < 0 || k > n) return interval;
  using boost::math::binomial;
  const double alpha = (1 - confidence) / 2;
  const double trials = static_cast<double>(n),
               successes = static_cast<double>(k);
  interval.low = k == 0 ? 0
                        : binomial::find_lower_bound_on_p(
                              trials, successes, alpha,
                              binomial::clopper_pearson_exact_interval);
  interval.high = k == n ? 1
                         : binomial::find_upper_bound_on_p(
                               trials, successes, alpha,
                               binomial::clopper_pearson_exact_interval);
  interval.coverage = confidence;
  interval.reached = true;
  return interval;
}

Interval WilsonInterval(std::int64_t k, std::int64_t n, double confidence) {
  Interval interval;
  if (n <= 0 || k < 0 || k > n) return interval;
  const double z = TwoSidedZ(confidence);
  const double trials = static_cast<double>(n);
  const double p = k / trials;
  const double z2 = z * z;
  const double centre = (p + z2 / (2 * trials)) / (1 + z2 / trials);
  const double half =
      z / (1 + z2 / trials) *
      std::sqrt(p * (1 - p) / trials + z2 / (4 * trials * trials));
  // None or all: the ends are 0 and 1 exactly, not a rounding beside them.
  interval.low = k == 0 ? 0 : std::max(0.0, centre - half);
  interval.high = k == n ? 1 : std::min(1.0, centre + half);
  interval.coverage = confidence;
  interval.reached = true;
  return interval;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Interval MedianInterval(std::vector<double> values, double confidence) {
  Interval interval;
  const std::size_t n = values.size();
  if (n == 0) return interval;
  std::sort(values.begin(), values.end());
  const boost::math::binomial half(static_cast<double>(n), 0.5);
  // Coverage of [x(j), x(n+1-j)], from 1.
  const auto coverage = [&](std::size_t j) {
    return 1 - 2 * boost::math::cdf(half, static_cast<double>(j - 1));
  };
  std::size_t j = 1;
  while (j + 1 <= (n + 1) / 2 && coverage(j + 1) >= confidence) ++j;
  interval.low = values[j - 1];
  interval.high = values[n - j];
  interval.coverage = coverage(j);
  interval.reached = interval.coverage >= confidence;
  return interval;
}

std::vector<bool> FarOutliers(const std::vector<double>& values) {
  std::vector<bool> far(values.size(), false);
  if (values.size() < kFewestToJudge) return far;
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const double lower = Quantile(sorted, 0.25);
  const double upper = Quantile(sorted, 0.75);
  const double counting =
      kRunSpread * 1.349 * std::sqrt(std::max(Median(values), 0.0));
  const double reach = 3 * std::max({upper - lower, counting, 1.0});
  for (std::size_t at = 0; at < values.size(); ++at) {
    far[at] = values[at] < lower - reach || values[at] > upper + reach;
  }
  return far;
}

double MannWhitneyCdf(int u, int n, int m) {
  if (u < 0) return 0;
  if (u >= n * m) return 1;
  return (*CumulativeU(n, m))[static_cast<std::size_t>(u)];
}

RankTest MannWhitney(const std::vector<double>& x,
                     const std::vector<double>& y) {
  RankTest test;
  const std::size_t n = x.size(), m = y.size();
  if (n == 0 || m == 0) return test;
  // Ranks of the pooled values, ties given their mean rank.
  std::vector<std::pair<double, bool>> pooled;
  for (double value : x) pooled.push_back({value, true});
  for (double value : y) pooled.push_back({value, false});
  std::sort(pooled.begin(), pooled.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  double rankSumX = 0, tieTerm = 0;
  bool tied = false;
  for (std::size_t from = 0; from < pooled.size();) {
    std::size_t to = from;
    while (to < pooled.size() && pooled[to].first == pooled[from].first) ++to;
    const double rank = (from + 1 + to) / 2.0;
    const double t = static_cast<double>(to - from);
    if (t > 1) tied = true;
    tieTerm += t * t * t - t;
    for (std::size_t at = from; at < to; ++at) {
      if (pooled[at].second) rankSumX += rank;
    }
    from = to;
  }
  const double nx = static_cast<double>(n), ny = static_cast<double>(m);
  test.u = rankSumX - nx * (nx + 1) / 2;
  const double middle = nx * ny / 2;
  if (ExactIsCheap(n, m) && !tied) {
    test.exact = true;
    const int nn = static_cast<int>(n), mm = static_cast<int>(m);
    const int u = static_cast<int>(std::lround(test.u));
    const double tail =
        test.u > middle ? UpperTail(u, nn, mm) : MannWhitneyCdf(u, nn, mm);
    test.p = std::min(1.0, 2 * tail);
    return test;
  }
  const double total = nx + ny;
  const double sigma =
      std::sqrt(nx * ny / 12 * ((total + 1) - tieTerm / (total * (total - 1))));
  // Every value the same: nothing tells the samples apart.
  if (!(sigma > 0)) {
    test.p = 1;
    return test;
  }
  double z = test.u - middle;
  z = (z - (z > 0 ? 0.5 : z < 0 ? -0.5 : 0)) / sigma;
  test.p = std::min(1.0, 2 * std::min(NormalCdf(z), NormalCdf(-z)));
  return test;
}

Shift HodgesLehmann(const std::vector<double>& x, const std::vector<double>& y,
                    double confidence) {
  Shift shift;
  const std::size_t n = x.size(), m = y.size();
  if (n == 0 || m == 0) return shift;
  std::vector<double> a = x, b = y;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  const std::size_t pairs = n * m;
  shift.estimate = pairs % 2 == 1 ? KthDifference(a, b, pairs / 2 + 1)
                                  : (KthDifference(a, b, pairs / 2) +
                                     KthDifference(a, b, pairs / 2 + 1)) /
                                        2;
  // [D(k), D(pairs+1-k)] holds the shift with probability 1 - 2 P(U <= k-1).
  std::size_t k = 1;
  double coverage = 0;
  if (ExactIsCheap(n, m)) {
    const std::vector<double>& cdf =
        *CumulativeU(static_cast<int>(n), static_cast<int>(m));
    const auto covers = [&](std::size_t at) { return 1 - 2 * cdf[at - 1]; };
    while (k + 1 <= (pairs + 1) / 2 && covers(k + 1) >= confidence) ++k;
    coverage = covers(k);
  } else {
    const double nx = static_cast<double>(n), ny = static_cast<double>(m);
    const double sigma = std::sqrt(nx * ny * (nx + ny + 1) / 12);
    const double c = std::floor(nx * ny / 2 - TwoSidedZ(confidence) * sigma);
    k = static_cast<std::size_t>(std::max(1.0, c));
    coverage = 1 - 2 * NormalCdf((k - 0.5 - nx * ny / 2) / sigma);
    shift.interval.approximate = true;
  }
  shift.interval.low = KthDifference(a, b, k);
  shift.interval.high = KthDifference(a, b, pairs + 1 - k);
  shift.interval.coverage = coverage;
  shift.interval.reached = coverage >= confidence;
  return shift;
}
