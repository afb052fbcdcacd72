// SPDX-License-Identifier: MIT
#include "stats/two_groups.h"

#include <algorithm>
#include <boost/math/distributions/hypergeometric.hpp>
#include <cmath>
#include <cstddef>
#include <numeric>

double FisherExactP(std::int64_t kB, std::int64_t nB, std::int64_t kA,
                    std::int64_t nA) {
  if (nB <= 0 || nA <= 0 || kB < 0 || kA < 0 || kB > nB || kA > nA) return 1;
  // kB of the successes among B's nB, of kB + kA successes in all.
  const std::uint64_t successes = static_cast<std::uint64_t>(kB + kA);
  const std::uint64_t total = static_cast<std::uint64_t>(nB + nA);
  const boost::math::hypergeometric_distribution<double> tables(
      successes, static_cast<std::uint64_t>(nB), total);
  const std::int64_t least =
      std::max<std::int64_t>(0, static_cast<std::int64_t>(successes) - nA);
  const std::int64_t most =
      std::min<std::int64_t>(nB, static_cast<std::int64_t>(successes));
  const double seen = boost::math::pdf(tables, static_cast<std::uint64_t>(kB));
  const double bound = seen * (1 + 1e-7);
  double p = 0;
  for (std::int64_t x = least; x <= most; ++x) {
    const double chance =
        boost::math::pdf(tables, static_cast<std::uint64_t>(x));
    if (chance <= bound) p += chance;
  }
  return std::min(1.0, p);
}

Interval NewcombeDifference(std::int64_t kB, std::int64_t nB, std::int64_t kA,
                            std::int64_t nA, double confidence) {
  Interval interval;
  const Interval b = WilsonInterval(kB, nB, confidence);
  const Interval a = WilsonInterval(kA, nA, confidence);
  if (b.coverage == 0 || a.coverage == 0) return interval;
  const double pB = static_cast<double>(kB) / static_cast<double>(nB);
  const double pA = static_cast<double>(kA) / static_cast<double>(nA);
  const double d = pB - pA;
  interval.low = std::max(-1.0, d - std::hypot(pB - b.low, a.high - pA));
  interval.high = std::min(1.0, d + std::hypot(b.high - pB, pA - a.low));
  interval.coverage = confidence;
  interval.reached = true;
  return interval;
}

std::vector<double> HolmAdjusted(const std::vector<double>& p) {
  const std::size_t m = p.size();
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return p[x] < p[y]; });
  std::vector<double> adjusted(m, 1);
  double floor = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const double scaled = static_cast<double>(m - i) * p[order[i]];
    floor = std::max(floor, std::min(1.0, scaled));
    adjusted[order[i]] = floor;
  }
  return adjusted;
}
